/*
 * Answers requests for the simulator's system settings and translates country numbers to codes and
 * back. The constructor binds each command number to its handler: one-word answers go through
 * query with a small reader, whole blocks are built by block and copied into the client's buffer,
 * and the two country commands search kCountries in opposite directions. Settings are looked up
 * through the status_ reference when a request comes, so the SystemStatus must outlive the
 * service.
 */
#include "sim/services/cfg.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sim/kernel/trace_text.h"
#include "sim/services/lent_buffer.h"
#include "sim/services/result_codes.h"

namespace quill::sim {

namespace {

struct Country {
  uint8_t number;
  std::string_view code;
};
// The countries the simulator can be set to, by the console's numbers.
constexpr Country kCountries[] = {
    {1, "JP"},  {18, "CA"}, {49, "US"},  {65, "AU"},  {77, "FR"},
    {78, "DE"}, {83, "IT"}, {105, "ES"}, {110, "GB"},
};

constexpr uint32_t kUserNameBlock = 0x000A0000, kLanguageBlock = 0x000A0002,
                   kCountryBlock = 0x000B0000;
constexpr uint32_t kUserNameBytes = 0x1C;
constexpr uint8_t kRegionAmericas = 1, kCountryCanada = 18, kCountryUnitedStates = 49;
constexpr uint8_t kModel2DS = 3;

// Packs the first two characters low byte first: "US" is 0x55 and 0x53, giving 0x5355. The casts
// through uint8_t keep a negative char from spreading its sign bits. The code must have at least
// two characters, as each row of kCountries has.
uint32_t codeWord(std::string_view code) {
  return static_cast<uint8_t>(code[0]) | uint32_t{static_cast<uint8_t>(code[1])} << 8;
}

// The bytes of block `id`, or nothing for a block the service does not keep.
std::optional<std::vector<uint8_t>> block(uint32_t id, const SystemSettings& s) {
  switch (id) {
    case kUserNameBlock: {
      std::vector<uint8_t> bytes(kUserNameBytes, 0);
      // At most 10 units, 20 of the 28 bytes, are copied, so the zero fill leaves a terminating
      // NUL after the longest name.
      const size_t units = std::min<size_t>(s.userName.size(), 10);
      std::memcpy(bytes.data(), s.userName.data(), units * 2);
      return bytes;
    }
    case kLanguageBlock:
      return std::vector<uint8_t>{s.language};
    case kCountryBlock:
      return std::vector<uint8_t>{0, 0, 0, s.country};
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<uint8_t> countryNumber(std::string_view code) {
  for (const Country& c : kCountries)
    if (c.code == code) return c.number;
  return std::nullopt;
}

template <typename Read>
void CfgService::query(uint16_t id, const char* name, Read read) {
  command(id, name, 0, 0, [this, read](ServiceContext&, const IpcRequest&) {
    IpcReply reply;
    // A reader that returns a bool, such as the region test, becomes 0 or 1 in the cast.
    reply.normal = {static_cast<uint32_t>(read(status_.settings()))};
    return reply;
  });
}

CfgService::CfgService(std::string name, const SystemStatus& status)
    : Service(std::move(name)), status_(status) {
  command(0x0001, "GetConfigInfoBlk2", 2, 2, &CfgService::getConfigInfoBlk2);
  query(0x0002, "SecureInfoGetRegion", [](const SystemSettings& s) { return s.region; });
  query(0x0004, "GetRegionCanadaUSA", [](const SystemSettings& s) {
    return s.region == kRegionAmericas &&
           (s.country == kCountryCanada || s.country == kCountryUnitedStates);
  });
  query(0x0005, "GetSystemModel", [](const SystemSettings& s) { return s.model; });
  // The 2DS answers 0, every other model 1.
  query(0x0006, "GetModelNintendo2DS",
        [](const SystemSettings& s) { return s.model != kModel2DS; });
  command(0x0009, "GetCountryCodeString", 1, 0, &CfgService::getCountryCodeString);
  command(0x000A, "GetCountryCodeID", 1, 0, &CfgService::getCountryCodeId);
}

IpcReply CfgService::getConfigInfoBlk2(ServiceContext& ctx, const IpcRequest& req) {
  const uint32_t size = req.normal[0], id = req.normal[1];
  const auto bytes = block(id, status_.settings());
  if (!bytes) return IpcReply::error(rc::kNotFound, formatted("no configuration block 0x%08x", id));
  // The exact match also bounds the copy below, which reads size bytes out of the block.
  if (size != bytes->size()) {
    return IpcReply::error(rc::kOutOfRange, formatted("block 0x%08x holds %zu bytes, not %u", id,
                                                      bytes->size(), size));
  }
  uint8_t* out = lentBytes(ctx, req, size, 4);
  if (out == nullptr)
    return IpcReply::error(rc::kInvalidCommandShape, "no buffer of the block's size to write");
  std::memcpy(out, bytes->data(), size);
  return {};
}

IpcReply CfgService::getCountryCodeString(ServiceContext&, const IpcRequest& req) {
  for (const Country& c : kCountries) {
    // The whole word is compared, so 0x112 does not pass for 18 although its low byte is 18.
    if (c.number == req.normal[0]) {
      IpcReply reply;
      reply.normal = {codeWord(c.code)};
      return reply;
    }
  }
  return IpcReply::error(rc::kNotFound, "no country " + std::to_string(req.normal[0]));
}

IpcReply CfgService::getCountryCodeId(ServiceContext&, const IpcRequest& req) {
  for (const Country& c : kCountries) {
    // Set bits in the upper half-word match no country, since codeWord fills the low 16 bits only.
    if (codeWord(c.code) == req.normal[0]) {
      IpcReply reply;
      reply.normal = {c.number};
      return reply;
    }
  }
  return IpcReply::error(rc::kNotFound, formatted("no country code 0x%04x", req.normal[0]));
}

}  // namespace quill::sim
