#pragma once

// Reading the tuner's enumerations. The tuner may send an enumeration number that this
// build does not know (a newer firmware, or a broken reply). Protocol Buffers C++ keeps such
// a number as it came, so a plain getter could hand an unlisted value to a switch. Here an
// unlisted number always reads as the enumeration's default member, the one numbered 0.
//
// Every reply the client stub receives goes through `normalizeUnknownEnums` before anyone
// sees it, and readers that take a raw number from elsewhere use `readEnum` or one of the
// named helpers below.

#include "dovur/v1/dovur.pb.h"

#include <google/protobuf/generated_enum_reflection.h>
#include <google/protobuf/message.h>

#include <optional>

namespace korvane {

// The member with that number, or none when the enumeration does not list it.
template <class E>
[[nodiscard]] std::optional<E> enumFromNumber(int number) {
    const google::protobuf::EnumDescriptor* d = google::protobuf::GetEnumDescriptor<E>();
    if (d->FindValueByNumber(number) == nullptr) return std::nullopt;
    return static_cast<E>(number);
}

// The member with that number, or the default member (numbered 0) when it is not listed.
template <class E>
[[nodiscard]] E readEnum(int number) {
    return enumFromNumber<E>(number).value_or(static_cast<E>(0));
}

#define KORVANE_ENUM_READER(E) \
    [[nodiscard]] inline dovur::v1::E read##E(int number) { return readEnum<dovur::v1::E>(number); }
KORVANE_ENUM_READER(VideoSource)
KORVANE_ENUM_READER(VideoItemKRViewingState)
KORVANE_ENUM_READER(IconAribResolution)
KORVANE_ENUM_READER(CdsPropertyProgressState)
KORVANE_ENUM_READER(CdsPropertyProgressType)
KORVANE_ENUM_READER(CdsPropertyReceiverMessageType)
KORVANE_ENUM_READER(CdsPropertyAutoMessageVerticalPosition)
KORVANE_ENUM_READER(CdsPropertyAutoMessageHorizontalPosition)
KORVANE_ENUM_READER(CdsPropertyAutoMessageDisplayDirection)
KORVANE_ENUM_READER(CdPropertyTunerInfoStorageState)
KORVANE_ENUM_READER(DMS_X_SRS_QUALITY)
KORVANE_ENUM_READER(DMS_X_SRS_SOURCE)
KORVANE_ENUM_READER(DMS_X_SRS_CLASS)
KORVANE_ENUM_READER(DMS_X_SRS_STATE)
KORVANE_ENUM_READER(FileEventType)
KORVANE_ENUM_READER(CdsContainerType)
KORVANE_ENUM_READER(CdsInfomationManagerTunerErrorState)
KORVANE_ENUM_READER(LiveThumbnailCondition)
#undef KORVANE_ENUM_READER

// Sets every enumeration field of `message`, in nested messages and lists too, whose number
// the enumeration does not list to the default member. Returns how many were replaced.
// Thread-safe; messages without enumeration fields anywhere below them are skipped quickly.
int normalizeUnknownEnums(google::protobuf::Message& message);

// Whether messages of this type have an enumeration field anywhere below them, that is
// whether `normalizeUnknownEnums` can ever change one. Thread-safe.
[[nodiscard]] bool reachesEnums(const google::protobuf::Descriptor& type);

}  // namespace korvane
