// The simulator's system services: each is a class with one handler per command, written
// against a request the kernel has already decoded, answering with a typed reply the kernel
// encodes back into the client's command buffer.
//
// Every handler is registered with the shape its command must have (normal and translate word
// counts); a request of another shape, or an unknown command, is answered with an error result
// and, for the trace, the reason, before any handler sees it. A handler that refuses a request
// says why the same way. Services keep what they were sent, so tests can check the exact words
// of a command.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/kernel/guest_memory.h"
#include "sim/kernel/object.h"

namespace quill::sim {

class Kernel;
class KSession;

// A buffer the client lent the service for this request (a buffer descriptor).
struct LentBuffer {
  GuestAddr addr;
  uint32_t size = 0;
  uint32_t rights = 0;  // 2: the service reads it, 4: the service writes it
};

struct IpcRequest {
  uint32_t header = 0;
  uint16_t command = 0;
  std::vector<uint32_t> words;   // the whole request as the client wrote it, header first
  std::vector<uint32_t> normal;  // the normal parameters
  std::vector<std::shared_ptr<KObject>> handles;  // handles passed, in order
  bool hasProcessId = false;
  uint32_t processId = 0;
  std::map<uint32_t, std::vector<uint8_t>> staticBuffers;  // by buffer id
  std::vector<LentBuffer> buffers;
};

struct IpcReply {
  int32_t result = 0;
  std::vector<uint32_t> normal;                       // outputs after the result word
  std::vector<std::shared_ptr<KObject>> copyHandles;  // the client gets its own handles
  std::vector<std::shared_ptr<KObject>> moveHandles;
  std::map<uint32_t, std::vector<uint8_t>> staticBuffers;  // into the client's receive buffers
  std::string why;      // why the service refused the request, for the trace
  std::string subject;  // what the request was about (a file's path), for the trace

  static IpcReply error(int32_t result, std::string why = {}) {
    IpcReply reply{result};
    reply.why = std::move(why);
    return reply;
  }
};

// What a service keeps of a request, for tests to look at: everything as the client sent it,
// except that the objects passed are weak references. A record keeps nothing alive: a session
// sent to its own service would otherwise hold itself open, and an event passed once would
// outlive every handle to it.
struct RequestRecord {
  uint32_t header = 0;
  uint16_t command = 0;
  std::vector<uint32_t> words;
  std::vector<uint32_t> normal;
  std::vector<std::weak_ptr<KObject>> handles;
  bool hasProcessId = false;
  uint32_t processId = 0;
  std::map<uint32_t, std::vector<uint8_t>> staticBuffers;
  std::vector<LentBuffer> buffers;
};

// The recent requests of one service, oldest first, within a byte budget: a request may carry
// 16 static buffers of 16 KiB each, so a count alone would not bound a long run.
class RequestLog {
 public:
  static constexpr size_t kByteLimit = size_t{1} << 20;

  void add(const IpcRequest& request);
  void clear();
  size_t bytes() const { return bytes_; }

  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  const RequestRecord& operator[](size_t i) const { return records_[i]; }
  const RequestRecord& back() const { return records_.back(); }
  auto begin() const { return records_.begin(); }
  auto end() const { return records_.end(); }

 private:
  static size_t bytesOf(const RequestRecord& record);

  std::deque<RequestRecord> records_;
  size_t bytes_ = 0;
};

// What a handler may use besides the request: the kernel (to create objects, note things).
struct ServiceContext {
  Kernel& kernel;
  KSession& session;
  uint32_t threadId;
};

class Service {
 public:
  explicit Service(std::string name) : name_(std::move(name)) {}
  virtual ~Service() = default;

  const std::string& name() const { return name_; }
  // The name command `id` was registered with; null for a command the service does not have.
  const char* commandName(uint16_t id) const;
  IpcReply handle(ServiceContext& ctx, const IpcRequest& request);
  // A client closed its last handle to one of this service's sessions.
  virtual void sessionClosed(KSession&) {}

  // The requests received, in order, as far back as the log's budget reaches.
  RequestLog received;

 protected:
  using Handler = std::function<IpcReply(ServiceContext&, const IpcRequest&)>;
  // Registers command `id` with its shape: `normal` normal words and `translate` translate
  // words (descriptors with their payloads).
  void command(uint16_t id, const char* name, unsigned normal, unsigned translate, Handler handler);
  // The same with a handler that is a member function of the service.
  template <typename S>
  void command(uint16_t id, const char* name, unsigned normal, unsigned translate,
               IpcReply (S::*handler)(ServiceContext&, const IpcRequest&)) {
    command(id, name, normal, translate,
            [this, handler](ServiceContext& ctx, const IpcRequest& req) {
              return (static_cast<S*>(this)->*handler)(ctx, req);
            });
  }

 private:
  struct Command {
    const char* name;
    unsigned normal;
    unsigned translate;
    Handler handler;
  };
  std::string name_;
  std::map<uint16_t, Command> commands_;
};

}  // namespace quill::sim
