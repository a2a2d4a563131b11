#pragma once

// The text of a licence, scrolled: paragraphs (a centred bold heading, or text indented per
// level) under an optional divider. Each paragraph is laid out once when it is added, at the
// view's width, and a paint draws only the paragraphs the viewport shows, so adding a slice
// of a long licence costs that slice, never the whole text. A change of width lays the
// paragraphs out again a slice per loop turn, the ones in view first.

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>

class QTextLayout;

namespace korvane::settings {

class LicenseTextView final : public QAbstractScrollArea {
    Q_OBJECT
  public:
    struct Style {
        QFont text;
        QFont heading;
        QColor color;
        QColor rule;
        double indent = 16;       // per indent level
        double headingGap = 16;   // above a heading
        double paragraphGap = 8;  // above any other paragraph
        double ruleGap = 16;      // above a divider (not the first)
        double sidePadding = 0;   // left and right of the text
    };
    // Characters laid out again per loop turn after a change of width.
    static constexpr int kRelayoutSliceChars = 2048;

    explicit LicenseTextView(QWidget* parent = nullptr);
    ~LicenseTextView() override;

    void setStyle(const Style& style);
    [[nodiscard]] const Style& style() const { return _style; }

    // Adds a paragraph at the end; `ruleAbove` puts a divider over it. A `continuation` goes on
    // the paragraph before it without a gap: a long paragraph is added in pieces (at its line
    // breaks), so that no single addition lays out much.
    void append(const QString& text, int indent, bool ruleAbove, bool continuation = false);

    // The paragraphs as added (a piece of a long one counts as one).
    [[nodiscard]] int paragraphCount() const { return static_cast<int>(_paragraphs.size()); }
    [[nodiscard]] QString paragraphText(int i) const;
    [[nodiscard]] bool isHeading(int i) const;
    // Where paragraph i's text stands in the content (not the viewport), as laid out now.
    [[nodiscard]] QRectF textRect(int i) const;
    // The content's height as laid out so far.
    [[nodiscard]] double contentHeight() const { return _height; }
    // How many paragraphs the last paint drew.
    [[nodiscard]] int lastPaintedParagraphs() const { return _lastPainted; }
    // Whether every paragraph is laid out at the current width.
    [[nodiscard]] bool laidOut() const { return _staleFrom < 0; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    struct Paragraph;
    void _layOut(Paragraph& p, double width) const;
    void _placeFrom(int index);
    void _relayoutStep();
    void _updateScrollRange();
    [[nodiscard]] double _textWidth() const;
    [[nodiscard]] int _firstAt(double y) const;

    Style _style;
    std::vector<std::unique_ptr<Paragraph>> _paragraphs;
    double _height = 0;
    double _laidWidth = -1;
    int _staleFrom = -1;  // the first paragraph not yet laid out at the width; -1: none
    bool _relayoutQueued = false;
    int _lastPainted = 0;
};

}  // namespace korvane::settings
