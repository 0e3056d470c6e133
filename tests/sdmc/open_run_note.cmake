# drop_open_run_note(VAR): takes out of VAR the front end's note that a run without a script or a
# frame limit ends only when the app does; it is the front end's, not what the app said.
function(drop_open_run_note var)
  string(REGEX REPLACE "[^\n]*: no --window, --script or --frames: [^\n]*\n" "" text "${${var}}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
