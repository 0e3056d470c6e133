/* A library of the app's own project, linked to an app by its target's name. */
const char* cxxEmptyForm(void) {
  return "C++ int main()";
}
