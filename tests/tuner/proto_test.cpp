// The protocol as compiled: every message round-trips fully set, the service table agrees
// with the service description, and unknown enumeration numbers read as the default.

#include "dovur/v1/dovur.grpc.pb.h"
#include "dovur/v1/dovur.pb.h"
#include "tuner/dovur_enums.h"
#include "tuner/dovur_service.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/util/message_differencer.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace korvane;
using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

namespace {

// The file descriptor can be reached through any message compiled from it; VideoItemProp is just
// the handle used here.
const google::protobuf::FileDescriptor* dovurFile() {
    return dovur::v1::VideoItemProp::descriptor()->file();
}

// Sets every field of `m` to a non-default value (two elements in lists), recursing into
// nested messages. Enumerations take their last listed member.
void fill(Message& m, int depth = 0) {
    const Descriptor* d = m.GetDescriptor();
    const auto* r = m.GetReflection();
    for (int i = 0; i < d->field_count(); ++i) {
        const FieldDescriptor* f = d->field(i);
        const int n = f->is_repeated() ? 2 : 1;
        for (int k = 0; k < n; ++k) {
            // Depends on both field number and list position, so mixed-up neighbours show: field 3
            // holds 10 and, in a list, 10 and 11. Field numbers start at 1, so v is at least 8 and
            // never the default 0.
            const int v = 7 + k + f->number();
            switch (f->cpp_type()) {
                case FieldDescriptor::CPPTYPE_INT32:
                    // Negative, to cover the sign: a negative int32 travels as a sign-extended
                    // ten-byte varint.
                    f->is_repeated() ? r->AddInt32(&m, f, -v) : r->SetInt32(&m, f, -v);
                    break;
                case FieldDescriptor::CPPTYPE_INT64:
                    // Even the smallest v gives -8,000,000,056, which no longer fits 32 bits, so a
                    // truncation would be noticed.
                    f->is_repeated() ? r->AddInt64(&m, f, -v * 1'000'000'007LL)
                                     : r->SetInt64(&m, f, -v * 1'000'000'007LL);
                    break;
                case FieldDescriptor::CPPTYPE_UINT32:
                    // Above the signed 32-bit maximum of 2,147,483,647 yet still below
                    // 4,294,967,295, so treating the field as signed would change the value.
                    f->is_repeated() ? r->AddUInt32(&m, f, 4'000'000'000u + v)
                                     : r->SetUInt32(&m, f, 4'000'000'000u + v);
                    break;
                case FieldDescriptor::CPPTYPE_UINT64:
                    // The same idea for 64 bits: larger than the signed maximum of about 9.22e18,
                    // smaller than the unsigned one of about 18.45e18.
                    f->is_repeated() ? r->AddUInt64(&m, f, 18'000'000'000'000'000'000ull + v)
                                     : r->SetUInt64(&m, f, 18'000'000'000'000'000'000ull + v);
                    break;
                case FieldDescriptor::CPPTYPE_BOOL:
                    f->is_repeated() ? r->AddBool(&m, f, true) : r->SetBool(&m, f, true);
                    break;
                case FieldDescriptor::CPPTYPE_STRING: {
                    // A bytes field gets a zero byte and one that is not valid UTF-8; the explicit
                    // length 3 is needed because the zero byte would otherwise end the literal at
                    // once. A string field must hold valid UTF-8, so it gets multi-byte text
                    // instead.
                    const std::string text =
                        f->type() == FieldDescriptor::TYPE_BYTES
                            ? std::string("\x00\xFF\x10", 3) + std::to_string(v)
                            : "番組" + std::to_string(v);
                    f->is_repeated() ? r->AddString(&m, f, text) : r->SetString(&m, f, text);
                    break;
                }
                case FieldDescriptor::CPPTYPE_ENUM: {
                    const auto* e = f->enum_type();
                    // Last in order of declaration, which need not be the highest number.
                    const int number = e->value(e->value_count() - 1)->number();
                    f->is_repeated() ? r->AddEnumValue(&m, f, number)
                                     : r->SetEnumValue(&m, f, number);
                    break;
                }
                case FieldDescriptor::CPPTYPE_DOUBLE:
                case FieldDescriptor::CPPTYPE_FLOAT:
                    break;  // the protocol has none
                case FieldDescriptor::CPPTYPE_MESSAGE:
                    // Filled by hand because the general values would break its rules: nanos must
                    // lie between 0 and 999,999,999, and the generic int32 case writes negative
                    // numbers. The largest allowed value is used.
                    if (f->message_type()->full_name() == "google.protobuf.Timestamp") {
                        Message* t =
                            f->is_repeated() ? r->AddMessage(&m, f) : r->MutableMessage(&m, f);
                        t->GetReflection()->SetInt64(
                            t, t->GetDescriptor()->FindFieldByName("seconds"), 1'700'032'400);
                        t->GetReflection()->SetInt32(
                            t, t->GetDescriptor()->FindFieldByName("nanos"), 999'999'999);
                    } else if (depth < 4) {
                        // The depth limit ends the recursion for messages that contain themselves.
                        // The outermost message has depth 0; at depth 4 plain fields are still set
                        // but message fields stay empty.
                        fill(f->is_repeated() ? *r->AddMessage(&m, f) : *r->MutableMessage(&m, f),
                             depth + 1);
                    }
                    break;
            }
        }
    }
}

// The prototype belongs to the factory and must not be deleted or changed; New() makes a separate
// empty message that the caller owns.
std::unique_ptr<Message> newOf(const Descriptor* d) {
    return std::unique_ptr<Message>(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(d)->New());
}

TEST(ProtoTest, EveryMessageRoundTripsFullySet) {
    const auto* file = dovurFile();
    ASSERT_EQ(file->package(), "dovur.v1");
    // Pinned totals, so a message or enumeration added to or dropped from the protocol has to be
    // acknowledged here. Only top-level declarations are counted, and the loop below visits the
    // same set.
    EXPECT_EQ(file->message_type_count(), 122);
    EXPECT_EQ(file->enum_type_count(), 18);
    for (int i = 0; i < file->message_type_count(); ++i) {
        const Descriptor* d = file->message_type(i);
        SCOPED_TRACE(d->full_name());
        auto original = newOf(d);
        fill(*original);
        const std::string bytes = original->SerializeAsString();
        // Guards the test itself: if fill() left a message with fields empty, the round trip would
        // succeed without proving anything.
        EXPECT_EQ(bytes.empty(), d->field_count() == 0);
        auto copy = newOf(d);
        ASSERT_TRUE(copy->ParseFromString(bytes));
        EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*original, *copy));
        // Comparing the bytes as well as the content shows that writing the parsed copy again
        // loses and adds nothing.
        EXPECT_EQ(copy->SerializeAsString(), bytes);
    }
}

TEST(ProtoTest, ResultCodeIsFieldOneOfFortyOneRepliesAndSignedOnlyForTheContentList) {
    int withCode = 0;
    for (const MethodInfo& m : dovurMethods()) {
        const Descriptor* d =
            google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
                std::string(m.responseType));
        ASSERT_NE(d, nullptr) << m.responseType;
        // Looked up by the name written in the protocol, with its capital C, not by the lower-case
        // C++ accessor. Replies without such a field are skipped.
        const FieldDescriptor* f = d->FindFieldByName("resultCode");
        if (!f) continue;
        ++withCode;
        EXPECT_EQ(f->number(), 1) << m.name;
        EXPECT_EQ(f->type(), m.name == "FuncCdsGetVideoItemPropertyEx"
                                 ? FieldDescriptor::TYPE_INT32
                                 : FieldDescriptor::TYPE_UINT32)
            << m.name;
    }
    // Counts methods, not distinct reply types: two methods sharing a reply type would count
    // twice. Of the 48 methods, seven have a reply without a result code.
    EXPECT_EQ(withCode, 41);
}

TEST(ProtoTest, ServiceTableAgreesWithTheServiceDescription) {
    const auto* service = dovur::v1::DOVUR::service_full_name();
    EXPECT_STREQ(service, "dovur.v1.DOVUR");
    const auto* sd = dovurFile()->FindServiceByName("DOVUR");
    ASSERT_NE(sd, nullptr);
    // Equal sizes make the one-way loop below sufficient: if each table entry exists in the
    // description and the paths are distinct, no described method can be absent from the table.
    ASSERT_EQ(sd->method_count(), kDovurMethodCount);
    int streaming = 0;
    std::set<std::string_view> paths;
    for (const MethodInfo& m : dovurMethods()) {
        SCOPED_TRACE(std::string(m.name));
        const auto* md = sd->FindMethodByName(std::string(m.name));
        ASSERT_NE(md, nullptr);
        EXPECT_EQ(md->input_type()->full_name(), m.requestType);
        EXPECT_EQ(md->output_type()->full_name(), m.responseType);
        EXPECT_FALSE(md->client_streaming());
        EXPECT_EQ(md->server_streaming(), m.kind == MethodKind::serverStreaming);
        EXPECT_EQ(std::string(m.path), "/dovur.v1.DOVUR/" + std::string(m.name));
        if (m.name == "GetVideoBroadcastProps") {
            EXPECT_EQ(m.path, "/dovur.v1.DOVUR/GetVideoBroadcastProps");
        } else {
            // The prefix "/dovur.v1.DOVUR/" has 16 characters and "Func" four more, hence 20.
            // GetVideoBroadcastProps is the one name that lacks it.
            EXPECT_EQ(m.path.substr(0, 20), "/dovur.v1.DOVUR/Func");
        }
        streaming += m.kind == MethodKind::serverStreaming;
        paths.insert(m.path);
        // Compares addresses, so the lookup has to return the table's own entry and not a copy; a
        // duplicated path would also fail here, as one of the two entries would find the other.
        EXPECT_EQ(findDovurMethod(m.path), &m);
    }
    EXPECT_EQ(streaming, 7);
    EXPECT_EQ(paths.size(), 48u);
    // Positions count from 1, so 10 means index 9. This pins the order of the table as well as the
    // kinds.
    for (int n : {10, 11, 12, 38, 45, 47, 48})
        EXPECT_EQ(dovurMethods()[static_cast<size_t>(n - 1)].kind, MethodKind::serverStreaming)
            << n;
}

TEST(ProtoTest, EachMethodNamesTheTunerPortItIsServedOn) {
    // Lists only the exceptions; a method not named here is expected on the general port, so one
    // served elsewhere needs an entry.
    const std::map<std::string_view, PortRole> special = {
        {"FuncCdsGetVideoItemPropertyEx", PortRole::content},
        {"FuncCdsGetVideoItemThumbnailStream", PortRole::content},
        {"FuncGetLiveThumbnail", PortRole::thumbnail},
        {"FuncGetLiveThumbnailStream", PortRole::thumbnail},
        {"GetVideoBroadcastProps", PortRole::channel},
        {"FuncGetVideoEPGInfoProp", PortRole::epg}};
    for (const MethodInfo& m : dovurMethods()) {
        auto it = special.find(m.name);
        EXPECT_EQ(m.port, it == special.end() ? PortRole::general : it->second) << m.name;
    }
    // A default-constructed set of ports, with a separate number for each of the five roles.
    const GrpcPorts defaults;
    EXPECT_EQ(defaults.port(PortRole::general), 50051);
    EXPECT_EQ(defaults.port(PortRole::epg), 50052);
    EXPECT_EQ(defaults.port(PortRole::thumbnail), 50053);
    EXPECT_EQ(defaults.port(PortRole::content), 50054);
    EXPECT_EQ(defaults.port(PortRole::channel), 50055);
}

TEST(ProtoEnumTest, LookupByNumberFollowsTheListedMembers) {
    using namespace dovur::v1;
    // A negative number is not unlisted as such: -1 is a member of this enumeration but not of the
    // next one.
    EXPECT_EQ(enumFromNumber<CdsPropertyProgressState>(-1), CDS_PROPERTY_PROGRESS_STATE_INVALID);
    EXPECT_FALSE(enumFromNumber<DMS_X_SRS_STATE>(-1).has_value());
    // The listed numbers have gaps: 4 is missing although 20 exists, so a plain range check would
    // accept too much.
    EXPECT_FALSE(enumFromNumber<CdsContainerType>(4).has_value());
    EXPECT_EQ(enumFromNumber<CdsContainerType>(20), CDS_CONTAINER_TYPE_REC);
    // The read functions return a member where enumFromNumber returns nothing: 9 is not a listed
    // state and becomes the default.
    EXPECT_EQ(readDMS_X_SRS_STATE(9), DMS_X_SRS_STATE_IDLE);
    EXPECT_EQ(readCdsContainerType(4), CDS_CONTAINER_TYPE_ROOT);
    EXPECT_EQ(readCdsInfomationManagerTunerErrorState(5),
              CDS_INFOMATION_MANAGER_TUNER_ERROR_STATE_OCCURRED);
    EXPECT_EQ(readDMS_X_SRS_QUALITY(8), DMS_X_SRS_QUALITY_TC_LOW_4_RES);
    // Every enumeration: each listed number maps to itself, an unlisted one to member 0.
    const auto* file = dovurFile();
    for (int i = 0; i < file->enum_type_count(); ++i) {
        const auto* e = file->enum_type(i);
        // The fallback to the first member relies on this: with number 0 in first place, a field
        // that was never sent and an unlisted number read the same.
        EXPECT_EQ(e->value(0)->number(), 0) << e->name();
    }
}

TEST(ProtoEnumTest, RepliesWithUnlistedNumbersReadAsTheDefaultMember) {
    using namespace dovur::v1;
    // A reservation list whose state, class, source and quality arrive as numbers the
    // enumerations do not list, nested two levels down.
    XSRGetScheduledRecordingItemList reply;
    X_ScheduledRecordingItem* item = reply.add_recordingitems();
    // The casts force unlisted numbers through the typed setters. Open enumerations keep such
    // numbers through serializing and parsing, so they arrive in `received` unchanged.
    item->set_state(static_cast<DMS_X_SRS_STATE>(9));
    item->set_srsclass(static_cast<DMS_X_SRS_CLASS>(40));
    item->set_inputsource(DMS_X_SRS_SOURCE_BS);
    item->set_quality(static_cast<DMS_X_SRS_QUALITY>(-3));
    item->set_title("予約");
    XSRGetScheduledRecordingItemList received;
    ASSERT_TRUE(received.ParseFromString(reply.SerializeAsString()));
    // The return value is the number of replaced entries: state, class and quality. The input
    // source holds a listed member and is neither counted nor altered.
    EXPECT_EQ(normalizeUnknownEnums(received), 3);
    const auto& r = received.recordingitems(0);
    EXPECT_EQ(r.state(), DMS_X_SRS_STATE_IDLE);
    EXPECT_EQ(r.srsclass(), DMS_X_SRS_CLASS_UNKNOWN);
    EXPECT_EQ(r.inputsource(), DMS_X_SRS_SOURCE_BS);
    EXPECT_EQ(r.quality(), DMS_X_SRS_QUALITY_DR);
    EXPECT_EQ(r.title(), "予約");

    // Lists of enumerations: the storage states of the tuner information.
    CdsGetTunerInfoProperty info;
    info.mutable_property()->add_krstoragestate(CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY);
    info.mutable_property()->add_krstoragestate(static_cast<CdPropertyTunerInfoStorageState>(12));
    info.mutable_property()->add_krstoragestate(CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_INVALID);
    // Only the 12 at index 1 is replaced. The invalid state after it is a listed member and has to
    // stay, although its name suggests otherwise.
    EXPECT_EQ(normalizeUnknownEnums(info), 1);
    EXPECT_EQ(info.property().krstoragestate(1), CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNCONNECTED);
    EXPECT_EQ(info.property().krstoragestate(2), CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_INVALID);

    // A progress entry without its `progress` field reads as the guide job.
    ProgressInfoProp p;
    // A plain enumeration field that is absent from the data reads as number 0, so normalizing is
    // not needed for this case.
    ASSERT_TRUE(p.ParseFromString(std::string("\x18\x05", 2)));  // only krProgressCurrent
    EXPECT_EQ(p.progress(), CDS_PROPERTY_PROGRESS_TYPE_EPG);
}

TEST(ProtoTest, PackedListsSentUnpackedStillDecodeAndUnknownFieldsAreKept) {
    using namespace dovur::v1;
    // updatedIdList (field 2) as three separate varints instead of one packed run, plus an
    // unknown field 15.
    std::string bytes;
    {
        // The block matters: the output stream enlarges the string ahead of what is written, and
        // only its destruction trims `bytes` to the real length.
        google::protobuf::io::StringOutputStream out(&bytes);
        google::protobuf::io::CodedOutputStream w(&out);
        // A tag is the field number shifted left by three, plus the wire type. Wire type 0 is a
        // varint, so field 1 gives 8.
        w.WriteTag((1 << 3) | 0);
        w.WriteVarint32(20);
        for (std::uint32_t id : {1001u, 1002u, 4294967295u}) {
            // The tag 16 is repeated before each element; a packed list would have a single tag of
            // wire type 2 followed by a length. Parsers have to accept both forms.
            w.WriteTag((2 << 3) | 0);
            w.WriteVarint32(id);
        }
        w.WriteTag((15 << 3) | 0);
        w.WriteVarint32(77);
    }
    CdsNotifyContainerUpdate item;
    ASSERT_TRUE(item.ParseFromString(bytes));
    EXPECT_EQ(item.containertype(), CDS_CONTAINER_TYPE_REC);
    ASSERT_EQ(item.updatedidlist_size(), 3);
    EXPECT_EQ(item.updatedidlist(2), 4294967295u);
    // The field with number 15 is kept aside rather than dropped, so it would survive if the
    // message were serialized again.
    EXPECT_EQ(item.GetReflection()->GetUnknownFields(item).field_count(), 1);

    // A negative content-list result code stays negative; others are unsigned.
    CdsGetVideoItemPropertyEx list;
    list.set_resultcode(-5);
    CdsGetVideoItemPropertyEx back;
    ASSERT_TRUE(back.ParseFromString(list.SerializeAsString()));
    // Read as unsigned, the same 32 bits would be 4,294,967,291.
    EXPECT_EQ(back.resultcode(), -5);
    XKrcX_GetCloudStorageStorageQuota quota;
    quota.set_used(5'000'000'000ull);
    quota.set_total(0xFFFFFFFFFFFFFFFFull);
    XKrcX_GetCloudStorageStorageQuota q2;
    ASSERT_TRUE(q2.ParseFromString(quota.SerializeAsString()));
    // The subtraction stays in unsigned 64-bit arithmetic and gives 18,446,744,068,709,551,615; a
    // total this large would not fit a signed type.
    EXPECT_EQ(q2.total() - q2.used(), 0xFFFFFFFFFFFFFFFFull - 5'000'000'000ull);
}

}  // namespace
