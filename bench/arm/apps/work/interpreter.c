/* A bytecode interpreter: a switch per instruction, the program a loop that sums a counter's
 * squares modulo 251, so most of the time goes into indirect and conditional branches. */
#include "work.h"

enum { PUSH, LOAD, STORE, ADD, MUL, MOD, DEC, JNZ, HALT };

static const unsigned char program[] = {
    LOAD, 0,     LOAD, 0,     MUL, LOAD, 1, ADD, PUSH, 251,
    MOD,  STORE, 1, /* acc = (acc + n*n) % 251 */
    LOAD, 0,     DEC,  STORE, 0,   LOAD, 0, JNZ, 0,    HALT,
};

static unsigned workRun(unsigned n) {
  unsigned vars[2] = {n, 0};
  unsigned stack[8];
  unsigned sp = 0, pc = 0;
  for (;;) {
    const unsigned op = program[pc++];
    switch (op) {
      case PUSH:
        stack[sp++] = program[pc++];
        break;
      case LOAD:
        stack[sp++] = vars[program[pc++]];
        break;
      case STORE:
        vars[program[pc++]] = stack[--sp];
        break;
      case ADD:
        sp--;
        stack[sp - 1] += stack[sp];
        break;
      case MUL:
        sp--;
        stack[sp - 1] *= stack[sp];
        break;
      case MOD:
        sp--;
        stack[sp - 1] %= stack[sp];
        break;
      case DEC:
        stack[sp - 1]--;
        break;
      case JNZ:
        pc = stack[--sp] ? program[pc] : pc + 1;
        break;
      default:
        return vars[1];
    }
  }
}

unsigned workInterpreter(unsigned rounds) {
  unsigned sum = 0;
  for (unsigned i = 0; i < rounds; i++) sum += workRun(1000 + (i & 7));
  return sum;
}
