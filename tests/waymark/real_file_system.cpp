// waymark's real Windows file-system layer, compiled under another namespace
// name (fs_real) so that faulty_file_system.cpp can stand in front of it.
#define fs_detail fs_real
#include "../../src/waymark/file_system_windows.cpp"
