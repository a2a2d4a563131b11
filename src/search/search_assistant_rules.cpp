/*
 * Holds the local rules around a language model's part in the search: whether a query needs the
 * model, the prompts, and the reading of its answers. evaluateNeedLLM decides from the text alone.
 * The prompts fix an answer format, and the readers depend on it: readClassifierAnswer on the
 * command names and the digits, the keyword readers on the comma and the label. A change to a
 * format in a prompt therefore has to be matched in its reader.
 */
#include "search/search_assistant_rules.h"

#include "search/search_text.h"

#include <QRegularExpression>

#include <array>

namespace korvane::search {

namespace {

// The expressions are built once, at the first call. Those without \z match anywhere in the text,
// so 再生 counts in the middle of a query too; the others look only at its end.
const std::array<QRegularExpression, 13>& requestPatterns() {
    // "\z": the end of the text itself, not before a final line feed.
    static const std::array<QRegularExpression, 13> patterns{
        QRegularExpression(QStringLiteral("教え(?:て|てください)?")),
        QRegularExpression(QStringLiteral("知りたい")),
        QRegularExpression(QStringLiteral("見たい")),
        QRegularExpression(QStringLiteral("再生")),
        QRegularExpression(QStringLiteral("検索(?:したい|して)?")),
        QRegularExpression(QStringLiteral("探し")),
        QRegularExpression(QStringLiteral("ください")),
        QRegularExpression(QStringLiteral("お願いします")),
        QRegularExpression(QStringLiteral("してほしい")),
        QRegularExpression(QStringLiteral("たい\\z")),
        QRegularExpression(QStringLiteral("できますか\\z")),
        QRegularExpression(QStringLiteral("でしょうか\\z")),
        QRegularExpression(QStringLiteral("か[？?]*\\z")),
    };
    return patterns;
}

bool containsAny(const QString& text, std::initializer_list<const char16_t*> parts) {
    for (const char16_t* p : parts)
        if (text.contains(QString::fromUtf16(p))) return true;
    return false;
}

// CJK ideographs, hiragana, katakana, ASCII letters and digits, the ideographic space and
// white space: the characters of a plain keyword.
bool plainCharacter(char16_t u) {
    // Full-width letters and digits, most punctuation and surrogates fall outside these ranges.
    // The katakana range also covers the middle dot and the long vowel mark.
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) ||
           (u >= 0x3040 && u <= 0x309F) || (u >= 0x30A0 && u <= 0x30FF) ||
           (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
           u == 0x3000 || isWhiteSpace(u);
}

// Accepts ASCII digits only. Empty text is refused, so a missing number does not pass as one.
bool digitsOnly(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// Drops blank pieces but does not trim the others: "a, b" gives "a" and " b".
QStringList nonBlankPieces(const QString& text) {
    QStringList out;
    for (const QString& piece : text.split(QLatin1Char(',')))
        if (!isBlank(piece)) out.push_back(piece);
    return out;
}

}  // namespace

// The tests run from clear signs of a request to the plain form of a keyword, and the first that
// applies decides. "サッカー 日本代表" matches no request, question or connecting word, has two pieces and
// only plain characters, and so gives false.
bool evaluateNeedLLM(const QString& raw) {
    const QString text = trimmedText(raw);
    if (text.isEmpty()) return false;
    for (const QRegularExpression& p : requestPatterns())
        if (p.match(text).hasMatch()) return true;
    if (containsAny(text,
                    {u"なに", u"いつ", u"どこ", u"誰", u"どう", u"なぜ", u"なんで", u"？", u"?"}))
        return true;
    // Commas, full stops and connecting words point to a sentence rather than a list of keywords.
    if (containsAny(text, {u"、", u"。", u"から", u"ので", u"そして", u"けど", u"しかし"}))
        return true;
    // Four or more words, or more than 20 UTF-16 units, count as a sentence whatever the words
    // are.
    if (splitOnWhiteSpace(text).size() >= 4 || text.size() > 20) return true;
    bool plain = true;
    for (const QChar c : text) plain = plain && plainCharacter(c.unicode());
    if (plain) {
        for (const char16_t* ending :
             {u"ですか", u"ますか", u"を教えて", u"ください", u"お願いします", u"どうする",
              u"どうなる", u"して", u"ほしい", u"ありますか"})
            if (text.endsWith(QString::fromUtf16(ending))) return true;
        return false;
    }
    // A character outside the plain set is enough by itself: "C++" gets here because of the plus
    // signs.
    return true;
}

ClassifierAnswer readClassifierAnswer(const QString& answer) {
    // Only the first line is read, so explanations that follow the command on later lines have no
    // effect. A carriage return left by a CRLF line end is cut off.
    QString line = answer.section(QLatin1Char('\n'), 0, 0);
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    line = trimmedText(line);
    // Splitting at single blanks gives at least one piece, even for empty text, so front() is
    // valid. Two blanks after the command make the second piece empty, and a duration command then
    // ends as other.
    const QStringList words = line.split(QLatin1Char(' '));
    const QString& command = words.front();
    if (command == QLatin1String("KeywordSearch")) return {SearchCommand::keywordSearch, 0};
    if (command == QLatin1String("LiveRankingSearch")) return {SearchCommand::liveRankingSearch, 0};
    const bool minimum = command == QLatin1String("MinimumDurationSearch");
    const bool maximum = command == QLatin1String("MaximumDurationSearch");
    // "MinimumDurationSearch 3600" is accepted, while "1時間" as the argument fails the digit test.
    // The limit of 8 digits keeps the number far inside 64 bits before it is compared with the
    // maximum.
    if ((minimum || maximum) && words.size() >= 2 && digitsOnly(words[1]) && words[1].size() <= 8) {
        const qint64 seconds = words[1].toLongLong();
        if (seconds <= kMaxDurationSeconds)
            return {minimum ? SearchCommand::minimumDurationSearch
                            : SearchCommand::maximumDurationSearch,
                    seconds};
    }
    // Also the result for the broadcast and genre commands, an unknown word, and a duration that
    // is malformed or too long.
    return {SearchCommand::other, 0};
}

QStringList readAlternativeKeywords(const QString& answer) {
    static const QString label = QStringLiteral("[出力キーワード]");
    QString text = answer;
    const qsizetype at = text.indexOf(label);
    // Everything up to the end of the first label is dropped, including any introduction before
    // it. Without a label the whole answer is taken as the list.
    if (at >= 0) text = text.mid(at + label.size());
    return nonBlankPieces(trimmedText(text));
}

// Unlike the alternative keywords, this answer is expected without a label, so the text is split
// as it stands.
QStringList readAdditionalKeywords(const QString& answer) { return nonBlankPieces(answer); }

// The command names are compared letter by letter in readClassifierAnswer, so a name changed here
// must change there too. The request for one line, and for seconds in half-width digits, fits what
// that function accepts. The text is built once and the reference stays valid for later callers.
const QString& searchClassifierPrompt() {
    static const QString prompt = QStringLiteral(
        "あなたはテレビ番組の検索アプリの検索アシスタントです。\n"
        "ユーザークエリは、ユーザーが検索欄に入力した文字列です。ユーザークエリを、単語による"
        "キーワード検索として扱うか、文の意味に沿った検索として扱うかを判断してください。\n"
        "ユーザークエリが下記の[検索内容]のいずれかに当てはまる場合は、その[出力形式]に従って"
        "コマンドと引数に変換してください。\n"
        "コマンドは[コマンド]に挙げたものだけを使ってください。\n"
        "[手順]がある場合はその手順に従い、コマンドとその引数だけを出力してください。\n"
        "出力は必ず1行だけにしてください。説明や前置きは出力しないでください。\n"
        "\n"
        "[コマンド]\n"
        "KeywordSearch\n"
        "BroadcasTypeSearch\n"
        "GenreSearch\n"
        "MinimumDurationSearch\n"
        "MaximumDurationSearch\n"
        "LiveRankingSearch\n"
        "Unclassifiable\n"
        "\n"
        "[検索内容]\n"
        "1. 単語、または単語の並びによる検索\n"
        "[内容]\n"
        "番組名、出演者名、キーワードなど、単語だけが入力されている場合。\n"
        "[出力形式]\n"
        "KeywordSearch\n"
        "\n"
        "2. 放送波を指定した番組の検索\n"
        "[内容]\n"
        "地上波、BS、CSなど、放送波を指定して番組を探している場合。\n"
        "[手順]\n"
        "下記の[放送波リスト]から最も当てはまるものを1つだけ選び、表記を変えずにそのまま"
        "書き写してください。全角と半角を変えたり、文字を削ったりしないでください。当てはまる"
        "ものがない場合は NO_BROADCST_TYPE としてください。\n"
        "[放送波リスト]\n"
        "地上\n"
        "BS\n"
        "CS\n"
        "[出力形式]\n"
        "BroadcasTypeSearch [放送波]\n"
        "\n"
        "3. ジャンルを指定した番組の検索\n"
        "[内容]\n"
        "ドラマ、アニメ、スポーツなど、番組のジャンルを指定して探している場合。\n"
        "[手順]\n"
        "下記の[ジャンルリスト]から最も当てはまるものを1つだけ選び、表記を変えずにそのまま"
        "書き写してください。全角と半角を変えたり、文字を削ったりしないでください。当てはまる"
        "ものがない場合は NO_GENRE としてください。\n"
        "[ジャンルリスト]\n"
        "ニュース／報道\n"
        "スポーツ\n"
        "情報／ワイドショー\n"
        "ドラマ\n"
        "音楽\n"
        "バラエティー\n"
        "映画\n"
        "アニメ／特撮\n"
        "ドキュメンタリー／教養\n"
        "劇場／公演\n"
        "趣味／教育\n"
        "福祉\n"
        "その他\n"
        "[出力形式]\n"
        "GenreSearch [ジャンル]\n"
        "\n"
        "4. 指定した長さ以上の番組の検索\n"
        "[内容]\n"
        "「1時間以上」「30分より長い」など、番組の長さの下限を指定して探している場合。\n"
        "[手順]\n"
        "指定された長さを秒に換算し、半角数字で書いてください。\n"
        "[出力形式]\n"
        "MinimumDurationSearch [番組長]\n"
        "\n"
        "5. 指定した長さ以下の番組の検索\n"
        "[内容]\n"
        "「30分以内」「1時間未満」など、番組の長さの上限を指定して探している場合。\n"
        "[手順]\n"
        "指定された長さを秒に換算し、半角数字で書いてください。\n"
        "[出力形式]\n"
        "MaximumDurationSearch [番組長]\n"
        "\n"
        "6. 人気の生放送の検索\n"
        "[内容]\n"
        "人気の生放送、いま放送中の人気番組、視聴ランキングの上位の番組などを探している場合。\n"
        "[出力形式]\n"
        "LiveRankingSearch\n"
        "\n"
        "7. その他\n"
        "[内容]\n"
        "上記のどれにも当てはまらない場合や、指示の意味がはっきりしない場合。\n"
        "[出力形式]\n"
        "Unclassifiable\n");
    return prompt;
}

// The label asked for in the last rule is the one readAlternativeKeywords searches for, and the
// comma is the separator it splits at. Asking for no blanks matters because the pieces are not
// trimmed one by one.
const QString& alternativeKeywordsPrompt() {
    static const QString prompt = QStringLiteral(
        "あなたは日本のテレビ番組表を検索するアシスタントです。\n"
        "ユーザーが入力したキーワードで番組表を検索したところ、該当する番組は0件でした。"
        "代わりに提案する、関連性の高いキーワードを出力してください。\n"
        "\n"
        "[除外するもの]\n"
        "・入力されたキーワードを含む語句（前後に語を足したもの、派生語を含む）\n"
        "・入力されたキーワードの語幹から作った単純な派生形\n"
        "\n"
        "[出力のきまり]\n"
        "・入力されたキーワードとは別の語彙や概念で、関連性の高いキーワードだけを出力してください。"
        "\n"
        "・キーワード以外の文章は出力しないでください。「見つからなかった」など検索結果についての"
        "文章も出力しないでください。\n"
        "・複数のキーワードは空白を入れずに「,」だけで区切ってください。\n"
        "・出力は必ず次のパターンに厳密に従ってください: ^[^ ,]+(,[^ ,]+)*$\n"
        "  例: おはよう,こんばんは,さようなら\n"
        "・空白は一切入れないでください。\n"
        "・キーワードが番組名の略称だと判断した場合は、正式な番組名だけを出力してください。\n"
        "・キーワードの並びの先頭には、ラベル[出力キーワード]を付けてください。\n");
    return prompt;
}

// Asks for the same comma-separated list but for no label, which is the form
// readAdditionalKeywords splits. A label added to this prompt would end up inside the first
// keyword.
const QString& narrowingKeywordsPrompt() {
    static const QString prompt = QStringLiteral(
        "あなたは日本のテレビ番組表を検索するアシスタントです。\n"
        "ユーザーが入力したキーワードで番組表を検索したところ、該当する番組がとても多く"
        "見つかりました。検索をさらに絞り込むための、関連性の高いキーワードを出力してください。\n"
        "\n"
        "[除外するもの]\n"
        "・入力されたキーワードを含む語句（前後に語を足したもの、派生語を含む）\n"
        "・入力されたキーワードの語幹から作った単純な派生形\n"
        "\n"
        "[出力のきまり]\n"
        "・関連性の高いキーワードだけを出力し、それ以外の文章は出力しないでください。\n"
        "・複数のキーワードは空白を入れずに「,」だけで区切ってください。\n"
        "・出力は必ず次のパターンに厳密に従ってください: ^[^ ,]+(,[^ ,]+)*$\n"
        "  例: おはよう,こんばんは,さようなら\n"
        "・空白は一切入れないでください。\n");
    return prompt;
}

}  // namespace korvane::search
