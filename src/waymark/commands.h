// waymark's command handlers. Each returns the process exit status:
// 0 success, -1 registry not loaded (show) or not saved / left alone (edits),
// -2 a path argument that is not absolute. Their own messages go to standard
// output; the registry layer's to standard error (path_registry.h).
#pragma once

namespace waymark {

int RunShow();
int RunSetRuntime(const char* path);
int RunSetConfig(const char* path);
int RunSetLog(const char* path);
int RunAddDriver(const char* path);
int RunRemoveDriver(const char* path);
int PrintUsage();

// The whole command line: picks and runs one handler.
int RunWaymark(int argc, char** argv);

}  // namespace waymark
