#pragma once

#include "connection/fw_info.h"
#include "tuner/state_reader.h"

namespace korvane {

// The firmware check's record-state and reservation calls over the tuner protocol; a call
// that fails answers no reply.
class GrpcFirmwareTunerCalls final : public FirmwareTunerCalls {
  public:
    explicit GrpcFirmwareTunerCalls(StateReaderPtr reader) : _reader(std::move(reader)) {}
    void getRecordState(
        const QString& tunerAddress,
        std::function<void(std::optional<dovur::v1::XSRGetRecordState>)> done) override;
    void getScheduledRecordingItemList(
        const QString& tunerAddress,
        std::function<void(std::optional<dovur::v1::XSRGetScheduledRecordingItemList>)> done)
        override;

  private:
    StateReaderPtr _reader;
};

}  // namespace korvane
