// Names the calling thread for an attached debugger; does nothing without
// one, or for a null name.
#ifndef WAYMARK_THREAD_NAMING_H
#define WAYMARK_THREAD_NAMING_H

void NameThreadForDebugger(const char* name);

#endif
