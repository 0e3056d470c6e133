// The services the loader hands over: a list in the loader's memory at __service_ptr, of
// `num` entries of an 8-character name and a handle already open in this process.
#include <3ds/env.h>

#include <3ds/svc.h>

namespace {

service_list_t* serviceList() {
  return reinterpret_cast<service_list_t*>(static_cast<uintptr_t>(__service_ptr));
}

// Names are compared over at most 8 characters: ending together within them is a match, and
// so are 8 equal characters, since a full entry name has no terminator.
bool nameMatches(const char* entry, const char* wanted) {
  for (int i = 0; i < 8; i++) {
    if (entry[i] != wanted[i]) return false;
    if (entry[i] == '\0') return true;
  }
  return true;
}

}  // namespace

extern "C" {

Handle envGetHandle(const char* name) {
  service_list_t* list = serviceList();
  if (list == nullptr) return 0;
  for (u32 i = 0; i < list->num; i++) {
    if (nameMatches(list->services[i].name, name)) return list->services[i].handle;
  }
  return 0;
}

void envDestroyHandles(void) {
  service_list_t* list = serviceList();
  if (list == nullptr) return;
  for (u32 i = 0; i < list->num; i++) svcCloseHandle(list->services[i].handle);
  list->num = 0;
}

}  // extern "C"
