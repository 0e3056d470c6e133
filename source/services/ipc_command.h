// One service command: every client function that sends a single request goes through here,
// so each reads as the words of its command:
//
//   return ipc::send<0x00050100>(srvHandle, name.head, name.tail, name.length, 0)
//       .copyAlways(ipc::out(3, out));
//
// send<HEADER>(session, items...) writes the header and the items, in word order, into the
// calling thread's command buffer and makes the kernel call. An item is either
//   - a normal word: any integer or enum (a 64-bit one takes two words, low word first), an
//     Address (a pointer the service takes as a number), or a Record (a plain record of
//     whole words, sent as its words in order), or
//   - a translate item: CurProcessHandle, SharedHandle (kCurrentProcess for the process
//     itself), StaticBuffer or Buffer (descriptor + payload),
//   - or ReceiveStatic, which sets up the static-buffer receive slot instead of adding words.
// The header must agree with the items (normal words first, then translate words, both
// counted as the header says); a command that does not is a compile error.
//
// The reply then gives the command's result, with the output rules spelled only here:
//   - a kernel failure is returned unchanged and no output is written;
//   - otherwise copyAlways() copies every output and copyOnSuccess() copies them only when the
//     service's result (reply word 1) is not negative; both, and result() for a command
//     without outputs, return reply word 1.
// An output names its reply word and a destination; a null destination is skipped. A
// destination narrower than a word takes the word's low bits; a record takes as many words
// as it is long, from its reply word on.
#pragma once

#include <3ds/ipc.h>
#include <3ds/svc.h>
#include <3ds/types.h>

#include <string.h>

#include <type_traits>

#if !defined(__arm__)
#include "../system/host/edge.h"
#endif

namespace ipc {

// IPC_Desc_CurProcessHandle, then the word the kernel fills with this process's id.
struct CurProcessHandle {};

// IPC_Desc_SharedHandles(1), then the handle; the service gets its own copy.
struct SharedHandle {
  Handle handle;
};

// The kernel's pseudo-handle for the calling process, passed as a shared handle.
inline constexpr SharedHandle kCurrentProcess{CUR_PROCESS_HANDLE};

// A pointer sent as a normal word (refused on the host when it does not fit one).
struct Address {
  const void* p;
};

// A record sent as normal words: its words in memory order.
template <typename T>
struct Record {
  static_assert(sizeof(T) % sizeof(u32) == 0, "a record travels as whole words");
  const T& value;
};

template <typename T>
constexpr Record<T> record(const T& value) {
  return {value};
}

// IPC_Desc_StaticBuffer(size, id), then the address of the data the kernel copies across.
struct StaticBuffer {
  const void* data;
  size_t size;
  unsigned id;
};

// IPC_Desc_Buffer(size, rights), then the address of the buffer the service reads
// (IPC_BUFFER_R) or writes (IPC_BUFFER_W) in place.
struct Buffer {
  const void* data;
  size_t size;
  IPC_BufferRights rights;
};

// Where a reply's static buffer 0 lands: written to the receive slot (+0x180, +0x184) before
// the request, and left there afterwards.
struct ReceiveStatic {
  void* data;
  size_t size;
};

// Reply word `word` into *dest: a narrower destination takes the word's low bits, a wider
// one (a 64-bit value, a record) the following words too.
template <typename T>
struct Out {
  unsigned word;
  T* dest;
};

template <typename T>
constexpr Out<T> out(unsigned word, T* dest) {
  return {word, dest};
}

namespace detail {

// Addresses travel in 32-bit words. On the console every address fits; on the host one above
// 4 GiB (memory from the host's malloc) would be cut into another address, so the host edge
// refuses it, naming the command and the word.
#if defined(__arm__)
inline u32 address(const void* p, u32, const char*) {
  return static_cast<u32>(reinterpret_cast<uintptr_t>(p));
}
#else
inline u32 address(const void* p, u32 header, const char* what) {
  return __quill_host_ipc_address(p, header, what);
}
#endif

template <typename T>
constexpr bool isNormal = std::is_integral_v<T> || std::is_enum_v<T>;

template <typename T>
constexpr bool isRecord = false;
template <typename T>
constexpr bool isRecord<Record<T>> = true;

template <typename T>
constexpr unsigned normalWords() {
  if constexpr (isNormal<T>) return sizeof(T) > sizeof(u32) ? 2 : 1;
  if constexpr (std::is_same_v<T, Address>) return 1;
  if constexpr (isRecord<T>) return sizeof(decltype(T::value)) / sizeof(u32);
  return 0;
}

template <typename T>
constexpr unsigned translateWords() {
  if constexpr (std::is_same_v<T, CurProcessHandle> || std::is_same_v<T, SharedHandle> ||
                std::is_same_v<T, StaticBuffer> || std::is_same_v<T, Buffer>) {
    return 2;
  }
  return 0;
}

template <typename T>
constexpr bool isItem =
    normalWords<T>() > 0 || translateWords<T>() > 0 || std::is_same_v<T, ReceiveStatic>;

// Normal words come first: no normal item may follow a translate item.
template <typename... Items>
constexpr bool normalBeforeTranslate() {
  [[maybe_unused]] bool translateSeen = false;  // untouched by a command without words
  bool ordered = true;
  ((translateSeen = translateSeen || translateWords<Items>() > 0,
    ordered = ordered && !(translateSeen && normalWords<Items>() > 0)),
   ...);
  return ordered;
}

template <typename T>
inline void put(u32*& word, u32, T value) requires isNormal<T> {
  if constexpr (sizeof(T) > sizeof(u32)) {
    u64 wide = static_cast<u64>(value);
    *word++ = static_cast<u32>(wide);
    *word++ = static_cast<u32>(wide >> 32);
  } else {
    *word++ = static_cast<u32>(value);
  }
}

inline void put(u32*& word, u32 header, Address item) {
  *word++ = address(item.p, header, "address");
}

template <typename T>
inline void put(u32*& word, u32, Record<T> item) {
  memcpy(word, &item.value, sizeof(T));
  word += sizeof(T) / sizeof(u32);
}

inline void put(u32*& word, u32, CurProcessHandle) {
  *word++ = IPC_Desc_CurProcessHandle();
  word++;  // the kernel writes the process id here
}

inline void put(u32*& word, u32, SharedHandle item) {
  *word++ = IPC_Desc_SharedHandles(1);
  *word++ = item.handle;
}

inline void put(u32*& word, u32 header, StaticBuffer item) {
  *word++ = IPC_Desc_StaticBuffer(item.size, item.id);
  *word++ = address(item.data, header, "static buffer");
}

inline void put(u32*& word, u32 header, Buffer item) {
  *word++ = IPC_Desc_Buffer(item.size, item.rights);
  *word++ = address(item.data, header, "buffer");
}

inline void put(u32*&, u32 header, ReceiveStatic item) {
  u32* slot = getThreadStaticBuffers();
  slot[0] = IPC_Desc_StaticBuffer(item.size, 0);
  slot[1] = address(item.data, header, "receive buffer");
}

template <typename T>
inline void copy(const u32* reply, Out<T> output) {
  if (output.dest == nullptr) return;
  const u32* word = reply + output.word;
  if constexpr (!isNormal<T>) {
    memcpy(output.dest, word, sizeof(T));
  } else if constexpr (sizeof(T) > sizeof(u32)) {
    *output.dest = static_cast<T>(word[0] | static_cast<u64>(word[1]) << 32);
  } else {
    *output.dest = static_cast<T>(word[0]);
  }
}

}  // namespace detail

class Reply {
 public:
  Reply(Result kernelResult, const u32* words) : kernelResult_(kernelResult), words_(words) {}

  // Whether the kernel delivered the request and its reply (the service may still refuse).
  bool delivered() const { return R_SUCCEEDED(kernelResult_); }

  // The command's result when it has no outputs.
  Result result() const { return R_FAILED(kernelResult_) ? kernelResult_ : serviceResult(); }

  template <typename... T>
  Result copyAlways(Out<T>... outputs) const {
    if (R_FAILED(kernelResult_)) return kernelResult_;
    (detail::copy(words_, outputs), ...);
    return serviceResult();
  }

  template <typename... T>
  Result copyOnSuccess(Out<T>... outputs) const {
    if (R_FAILED(kernelResult_)) return kernelResult_;
    if (R_SUCCEEDED(serviceResult())) (detail::copy(words_, outputs), ...);
    return serviceResult();
  }

 private:
  Result serviceResult() const { return static_cast<Result>(words_[1]); }

  Result kernelResult_;
  const u32* words_;
};

template <u32 Header, typename... Items>
[[nodiscard]] inline Reply send(Handle session, Items... items) {
  static_assert((detail::isItem<Items> && ...), "not a command word or descriptor");
  static_assert(detail::normalBeforeTranslate<Items...>(),
                "normal words must come before translate words");
  static_assert(Header == IPC_MakeHeader(Header >> 16, (detail::normalWords<Items>() + ... + 0),
                                         (detail::translateWords<Items>() + ... + 0)),
                "the header's word counts do not match the command's words");
  u32* cmdbuf = getThreadCommandBuffer();
  u32* word = cmdbuf;
  *word++ = Header;
  (detail::put(word, Header, items), ...);
  return Reply(svcSendSyncRequest(session), cmdbuf);
}

}  // namespace ipc
