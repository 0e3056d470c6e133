#ifndef QUILL_BENCH_WORK_H
#define QUILL_BENCH_WORK_H

/* The kinds of work the ARM benchmark times, each a function of its rounds that returns a
 * checksum, so the runner and qemu-arm can be seen to compute the same. One object of each is
 * linked into both the console app and the bare executable; every function (helpers too) is
 * named work..., which is how the benchmark finds them to compare their machine code. */
/* Runs the kind of work named by argv[1] for argv[2] rounds; the checksum's low byte is the
 * exit status, 255 for a kind there is not. */
int workMain(int argc, char** argv);

unsigned workRecursion(unsigned rounds);
unsigned workInterpreter(unsigned rounds);
unsigned workMatmul(unsigned rounds);
unsigned workNbody(unsigned rounds);
unsigned workLibc(unsigned rounds);
unsigned workIntegerMix(unsigned rounds);
unsigned workWide(unsigned rounds);
unsigned workMemory(unsigned rounds);
unsigned workExclusive(unsigned rounds);
unsigned workCompute(unsigned rounds);

#endif
