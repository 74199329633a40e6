#pragma once

namespace tolmo {

// The places where a step of the program has made a change on the disk
// that the next step depends on (a file renamed, a transaction committed
// before its files are cleaned). A test of what a crash leaves behind names
// one of them, runs the work in a child process and has that process end
// dead there, with no destructor run and nothing closed: `_Exit` at the
// point, as a power cut or a kill would leave it.
void stopPoint(const char *name);
// The point at which this process ends; null or empty for none.
void stopProcessAt(const char *name);

} // namespace tolmo
