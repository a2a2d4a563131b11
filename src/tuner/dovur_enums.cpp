#include "tuner/dovur_enums.h"

#include <google/protobuf/descriptor.h>

#include <mutex>
#include <unordered_map>

namespace korvane {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// Whether a message type has an enumeration field anywhere below it. The answer for each
// type is worked out once and kept; message types are fixed for the life of the process.
class EnumPresence {
  public:
    bool reaches(const Descriptor* d) {
        std::lock_guard lock(_mutex);
        return _reaches(d);
    }

  private:
    bool _reaches(const Descriptor* d) {
        if (auto it = _known.find(d); it != _known.end()) return it->second;
        _known[d] = false;  // breaks cycles of recursive types while this one is worked out
        bool found = false;
        for (int i = 0; i < d->field_count() && !found; ++i) {
            const FieldDescriptor* f = d->field(i);
            if (f->type() == FieldDescriptor::TYPE_ENUM)
                found = true;
            else if (f->type() == FieldDescriptor::TYPE_MESSAGE)
                found = _reaches(f->message_type());
        }
        _known[d] = found;
        return found;
    }

    std::mutex _mutex;
    std::unordered_map<const Descriptor*, bool> _known;
};

EnumPresence& presence() {
    static EnumPresence p;
    return p;
}

int normalize(Message& m, EnumPresence& known) {
    const Descriptor* d = m.GetDescriptor();
    if (!known.reaches(d)) return 0;
    const Reflection* r = m.GetReflection();
    int replaced = 0;
    for (int i = 0; i < d->field_count(); ++i) {
        const FieldDescriptor* f = d->field(i);
        if (f->type() == FieldDescriptor::TYPE_ENUM) {
            const auto* e = f->enum_type();
            if (f->is_repeated()) {
                const int n = r->FieldSize(m, f);
                for (int k = 0; k < n; ++k) {
                    if (!e->FindValueByNumber(r->GetRepeatedEnumValue(m, f, k))) {
                        r->SetRepeatedEnumValue(&m, f, k, 0);
                        ++replaced;
                    }
                }
            } else if (!e->FindValueByNumber(r->GetEnumValue(m, f))) {
                r->SetEnumValue(&m, f, 0);
                ++replaced;
            }
        } else if (f->type() == FieldDescriptor::TYPE_MESSAGE && known.reaches(f->message_type())) {
            if (f->is_repeated()) {
                const int n = r->FieldSize(m, f);
                for (int k = 0; k < n; ++k)
                    replaced += normalize(*r->MutableRepeatedMessage(&m, f, k), known);
            } else if (r->HasField(m, f)) {
                replaced += normalize(*r->MutableMessage(&m, f), known);
            }
        }
    }
    return replaced;
}

}  // namespace

int normalizeUnknownEnums(Message& message) { return normalize(message, presence()); }

bool reachesEnums(const Descriptor& type) { return presence().reaches(&type); }

}  // namespace korvane
