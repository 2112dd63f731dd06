/* A game's native library for the callnative tests: Echo returns its
   parameter with a prefix; Delete frees what Echo returned. Built twice, with
   and without Delete. */
#include <stdlib.h>
#include <string.h>

const char* Echo(const char* param) {
  static const char prefix[] = "native:";
  char* out = malloc(sizeof prefix + strlen(param));
  if (!out) return NULL;
  strcpy(out, prefix);
  strcat(out, param);
  return out;
}

#ifndef WITHOUT_DELETE
void Delete(const char* text) { free((void*)text); }
#endif
