/*
 * Declares a function from a round count to an unsigned result.
 */
#ifndef QUILL_BENCH_COMPUTE_LOOP_H
#define QUILL_BENCH_COMPUTE_LOOP_H

unsigned computeLoop(unsigned rounds);

#endif
