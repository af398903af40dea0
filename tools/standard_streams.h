// What sfxpack printed must have arrived: a script that reads a listing or a
// verdict from a full disk, a pipe whose reader left or a closed descriptor
// must not be told that all went well.
#pragma once

namespace sfx::pack {

// Flushes standard output and standard error and returns the status to exit
// with: `status`, or EXIT_BAD_INPUT (when `status` was EXIT_OK) if any write
// to either stream failed, earlier or now. A failure of one stream is told in
// one line on the other, where that one still works.
int finish_standard_streams(int status);

}  // namespace sfx::pack
