// The ARM runner beside qemu-arm (-cpu arm11mpcore) on every kind of work, as one table.
//
// Each kind of work (bench/arm/apps/work) runs as a console app under quill-run and as a bare
// Linux executable under qemu-arm, both linked from the same objects: first the work functions'
// machine code is compared between the two executables, then each side runs each kind for its
// rounds and for none, as processes of their own. A side's time is its CPU time (user and
// system) over several runs taken in turns, the least of them, so other work on the machine
// weighs as little as it can; the rounds' time is the difference, so start-up is subtracted; the
// ratio is the runner's over qemu-arm's, below 1 faster. Both sides must end with the same
// checksum. Start-up is timed whole: the empty app against the bare executable doing nothing, and
// the app with 8 MiB of zero-initialised data against the empty app, with the memory each used.
//
// Usage: bench_arm_table [RUNS]   (3 runs a side by default)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Kind {
  const char* name;
  const char* label;
  // About 0.5 s under qemu-arm, and under 5 s of the console's time: an app that goes 10 s
  // without a kernel call is a deadlock to the runner.
  unsigned rounds;
};

constexpr Kind kKinds[] = {
    {"recursion", "recursive calls", 7000},
    {"interpreter", "a bytecode interpreter (branches)", 1400},
    {"matmul", "single-precision matrix multiply", 1500},
    {"nbody", "double-precision n-body with square roots", 350000},
    {"libc", "the C library (snprintf, strtol, strtod)", 300000},
    {"intmix", "integer mix (xorshift, CRC table, table updates)", 30000000},
    {"wide", "64-bit multiply, shift and division", 20000000},
    {"memory", "memory streaming (memset, memcpy, strided reads)", 20000},
    {"exclusive", "ldrex/strex lock, barrier and add", 70000000},
    {"compute", "the project's compute loop", 150000000},
};

struct Outcome {
  double seconds = 0;  // CPU time, user and system
  long maxKiB = 0;     // the largest resident set
  int checksum = -1;   // the work's exit status: the checksum's low byte
};

// Runs `argv` with its output discarded; the runner says the app's exit code on its error
// output, which is read from there.
Outcome runOnce(const std::vector<std::string>& argv) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipeFds[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Outcome out;
  out.seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  out.maxKiB = usage.ru_maxrss;
  std::smatch code;
  if (std::regex_search(said, code, std::regex("the app exited with code (\\d+)")))
    out.checksum = std::stoi(code[1]);
  else if (WIFEXITED(status))
    out.checksum = WEXITSTATUS(status);
  return out;
}

// The least of `runs` runs of each command, the commands taking turns, so a change in the
// machine's load weighs on all of them alike. A checksum that varies between runs is -1.
std::vector<Outcome> best(const std::vector<std::vector<std::string>>& commands, int runs) {
  std::vector<Outcome> least;
  for (int i = 0; i < runs; ++i) {
    for (size_t c = 0; c < commands.size(); ++c) {
      const Outcome o = runOnce(commands[c]);
      if (i == 0) {
        least.push_back(o);
        continue;
      }
      Outcome& l = least[c];
      if (o.checksum != l.checksum) l.checksum = -1;
      l.seconds = std::min(l.seconds, o.seconds);
      l.maxKiB = std::min(l.maxKiB, o.maxKiB);
    }
  }
  return least;
}

std::vector<std::string> underRunner(const char* elf, const std::string& kind, unsigned rounds) {
  return {QUILL_RUN, elf, "--", kind, std::to_string(rounds)};
}
std::vector<std::string> underQemu(const std::string& kind, unsigned rounds) {
  return {QEMU_ARM, "-cpu", "arm11mpcore", WORK_BARE_ELF, kind, std::to_string(rounds)};
}

// Each work function's instructions as the disassembler prints them, addresses left out:
// they differ between the two executables, the instructions must not.
std::map<std::string, std::vector<std::string>> workCode(const char* elf) {
  std::map<std::string, std::vector<std::string>> code;
  const std::string command = std::string(OBJDUMP) + " -d --no-show-raw-insn " + elf;
  FILE* listing = popen(command.c_str(), "r");
  if (!listing) return code;
  const std::regex header("^[0-9a-f]+ <(work\\w*)>:$"), insn("^ +[0-9a-f]+:\t(.*)$"),
      address("0x[0-9a-f]+|\\b[0-9a-f]+(?= <)");
  std::vector<std::string>* body = nullptr;
  char line[512];
  while (std::fgets(line, sizeof line, listing)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::smatch m;
    if (std::regex_match(text, m, header)) {
      body = &code[m[1]];
    } else if (text.empty()) {
      body = nullptr;
    } else if (body && std::regex_match(text, m, insn)) {
      body->push_back(std::regex_replace(std::string(m[1]), address, "A"));
    }
  }
  pclose(listing);
  return code;
}

double load() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const auto console = workCode(WORK_ELF), bare = workCode(WORK_BARE_ELF);
  if (console.empty() || console != bare) {
    std::fprintf(stderr, "the work's machine code differs between %s and %s\n", WORK_ELF,
                 WORK_BARE_ELF);
    return 1;
  }
  std::printf("machine code: %zu work functions, the same in both executables\n", console.size());
  std::printf("load average at the start: %.2f; CPU time, least of %d runs a side\n\n", load(),
              runs);
  std::printf("| work | runner s | qemu-arm s | ratio |\n|---|---|---|---|\n");
  bool same = true;
  for (const Kind& k : kKinds) {
    const auto o = best({underRunner(WORK_ELF, k.name, k.rounds), underRunner(WORK_ELF, k.name, 0),
                         underQemu(k.name, k.rounds), underQemu(k.name, 0)},
                        runs);
    const Outcome &r = o[0], &r0 = o[1], &q = o[2], &q0 = o[3];
    const double runner = r.seconds - r0.seconds, qemu = q.seconds - q0.seconds;
    const bool agree = r.checksum >= 0 && r.checksum == q.checksum;
    same = same && agree;
    std::printf("| %s | %.3f | %.3f | %.2f%s |\n", k.label, runner, qemu, runner / qemu,
                agree ? "" : " (checksums differ)");
    std::fflush(stdout);
  }
  // Start-up is short and the load varies: four times the runs.
  const auto start = best(
      {underRunner(WORK_ELF, "none", 0), underQemu("none", 0), {QUILL_RUN, BSS_ELF}}, 4 * runs);
  const Outcome &empty = start[0], &bareEmpty = start[1], &bss = start[2];
  std::printf("\n| start-up | runner | qemu-arm | ratio |\n|---|---|---|---|\n");
  std::printf("| an app that returns at once | %.1f ms, %ld MiB | %.1f ms, %ld MiB | %.2f |\n",
              empty.seconds * 1e3, empty.maxKiB / 1024, bareEmpty.seconds * 1e3,
              bareEmpty.maxKiB / 1024, empty.seconds / bareEmpty.seconds);
  std::printf("| with 8 MiB of zero-initialised data | %+.1f ms, %ld MiB | | |\n",
              (bss.seconds - empty.seconds) * 1e3, bss.maxKiB / 1024);
  std::printf("\nload average at the end: %.2f\n", load());
  return same ? 0 : 1;
}
