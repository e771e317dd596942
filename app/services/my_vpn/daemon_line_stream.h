#pragma once
// One open connection to the daemon control socket, written and read a line at a time: the part
// every exchange with the daemon shares, whether it waits for one reply or follows pushed lines.
#include <gio/gio.h>

#include <optional>
#include <string>

#include "foundation/gio_async.h"
#include "foundation/task.h"
#include "services/my_vpn/daemon_transport.h"

namespace quelvo {

struct DaemonLineStream {
  DaemonConnectionPtr connection;  // set once connected
  Cancellable cancellable;         // abandons the pending write or read

  DaemonLineStream() = default;
  // Cancels what is pending and closes the connection.
  ~DaemonLineStream();
  DaemonLineStream(const DaemonLineStream&) = delete;
  DaemonLineStream& operator=(const DaemonLineStream&) = delete;
};

// What one read of the stream brought.
struct DaemonChunk {
  std::string bytes;                 // empty at the end of the stream, or when the read failed
  std::optional<std::string> error;  // the failure's text when the read failed
};

// Writes the whole line; the failure's text when it could not.
Task<std::optional<std::string>> writeDaemonLine(DaemonLineStream& stream, std::string line);
// Reads up to maxBytes of what the daemon sent.
Task<DaemonChunk> readDaemonChunk(DaemonLineStream& stream, gsize maxBytes);

// Takes the first whole line off the front of buffer, without its "\n"; none while no line has
// ended yet.
std::optional<std::string> takeDaemonLine(std::string& buffer);
// Some lines end with "\r\n".
std::string withoutCarriageReturn(std::string line);

}  // namespace quelvo
