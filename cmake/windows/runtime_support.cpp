// SPDX-License-Identifier: MIT
// What the Microsoft toolchain's C runtime start-up objects would otherwise give a DLL
// built without them. The compiler refers to _fltused from any code that uses floating
// point; its value is never read.
extern "C" {
extern int _fltused;
int _fltused = 0x9875;
}
