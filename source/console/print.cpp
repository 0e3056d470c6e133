// Printing characters and clearing: the cursor's moves over the window, wrapping at its right
// edge and scrolling at its bottom.
//
// The wrap is deferred: a character in the window's last column leaves the cursor one column
// past it, and only the next character moves it to the next row, so a full row followed by a
// line feed leaves one empty row, and a clear that fills the window up to its last cell does not
// scroll.
#include "console/console_internal.h"

namespace {

// Clears print spaces, so the hook sees them and they take the current colours and attributes.
// The count is fixed before the first: a hook that swallows spaces must not make it endless.
void printSpaces(int count) {
  if (currentConsole->PrintChar == nullptr) {
    consolePrintRun(nullptr, ' ', count);
    return;
  }
  for (int i = 0; i < count; ++i) consolePrintChar(' ');
}

// The cells of the window before the cursor, in reading order. A cursor past the last column
// (a pending wrap, or a tab) counts as at the end of its row.
int cellsBeforeCursor(const PrintConsole& con) {
  const int x = consoleClamp(con.cursorX, 0, con.windowWidth);
  const int y = consoleClamp(con.cursorY, 0, con.windowHeight - 1);
  return y * con.windowWidth + x;
}

}  // namespace

void consolePrintRun(const unsigned char* text, int c, int count) {
  PrintConsole& con = *currentConsole;
  while (count > 0) {
    if (con.cursorX >= con.windowWidth) {
      con.cursorX = 0;
      newRow();
    }
    // Along the row to the window's edge at most; a cursor left of the window steps in one
    // character at a time, drawing nothing, as it would one character at a time.
    const int n = con.cursorX < 0 ? 1 : consoleClamp(count, 1, con.windowWidth - con.cursorX);
    if (consoleCursorCellVisible(con)) consoleDrawRun(text, c, n);
    con.cursorX += n;
    count -= n;
    if (text != nullptr) text += n;
  }
}

extern "C" {

void consolePrintChar(int c) {
  if (c == 0) return;
  PrintConsole& con = *currentConsole;
  if (con.PrintChar != nullptr && con.PrintChar(&con, c)) return;
  consoleFitWindow(con);

  if (con.cursorX >= con.windowWidth) {
    con.cursorX = 0;
    newRow();
  }

  switch (c) {
    case 8:  // backspace
      con.cursorX--;
      if (con.cursorX < 0) {
        if (con.cursorY > 0) {
          con.cursorX = con.windowWidth - 1;
          con.cursorY--;
        } else {
          con.cursorX = 0;
        }
      }
      consoleDrawChar(' ');
      break;
    case 9: {  // tab
      // A tab size below 1 would divide by zero; it counts as 1.
      const int tab = con.tabSize > 0 ? con.tabSize : 1;
      con.cursorX += tab - (con.cursorX % tab);
      break;
    }
    case 10:  // line feed
      newRow();
      [[fallthrough]];
    case 13:  // carriage return
      con.cursorX = 0;
      consoleFlush();
      break;
    default:
      consoleDrawChar(c);
      con.cursorX++;
      break;
  }
}

void consoleCls(char mode) {
  PrintConsole& con = *currentConsole;
  consoleFitWindow(con);
  const int savedX = con.cursorX;
  const int savedY = con.cursorY;
  const int cells = con.windowWidth * con.windowHeight;
  switch (mode) {
    case '[':
    case '0':
      printSpaces(cells - cellsBeforeCursor(con));
      break;
    case '1': {
      const int before = cellsBeforeCursor(con);
      con.cursorX = 0;
      con.cursorY = 0;
      printSpaces(before);
      break;
    }
    case '2':
      con.cursorX = 0;
      con.cursorY = 0;
      printSpaces(cells);
      break;
    default:
      break;
  }
  if (mode == '2') {
    con.cursorX = 0;
    con.cursorY = 0;
  } else {
    con.cursorX = savedX;
    con.cursorY = savedY;
  }
  consoleFlush();
}

void consoleClear(void) {
  consoleCls('2');
}

void consoleClearLine(char mode) {
  PrintConsole& con = *currentConsole;
  consoleFitWindow(con);
  const int savedX = con.cursorX;
  switch (mode) {
    case '[':
    case '0':
      printSpaces(con.windowWidth - consoleClamp(savedX, 0, con.windowWidth));
      break;
    case '1':
      con.cursorX = 0;
      printSpaces(consoleClamp(savedX, 0, con.windowWidth));
      break;
    case '2':
      con.cursorX = 0;
      printSpaces(con.windowWidth);
      break;
    default:
      break;
  }
  con.cursorX = savedX;
  consoleFlush();
}

}  // extern "C"
