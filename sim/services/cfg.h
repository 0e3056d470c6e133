// "cfg:u", the configuration service: the user's settings as the console keeps them in its
// configuration blocks and secure info, read from the system's state.
//
//   block id     bytes  contents
//   0x000A0000   0x1C   the user name: UTF-16, at most 10 characters and a NUL, zero after
//   0x000A0002   1      the system language (CFG_LANGUAGE_*)
//   0x000B0000   4      country info: +2 province (0), +3 country number
//
// A block is read whole: GetConfigInfoBlk2 with another size, or a block id not above, is
// refused. The country codes are two letters in a half-word, the first in its low byte; the
// service knows a few countries only (cfg.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "sim/hw/system_status.h"
#include "sim/services/service.h"

namespace quill::sim {

// The console's number of the country whose code is `code` ("US"), when the simulator knows
// it; --country takes these codes.
std::optional<uint8_t> countryNumber(std::string_view code);

class CfgService final : public Service {
 public:
  CfgService(std::string name, const SystemStatus& status);

 private:
  IpcReply getConfigInfoBlk2(ServiceContext& ctx, const IpcRequest& req);
  IpcReply getCountryCodeString(ServiceContext& ctx, const IpcRequest& req);
  IpcReply getCountryCodeId(ServiceContext& ctx, const IpcRequest& req);
  // One reply word, read from the state when the request comes.
  template <typename Read>
  void query(uint16_t id, const char* name, Read read);

  const SystemStatus& status_;
};

}  // namespace quill::sim
