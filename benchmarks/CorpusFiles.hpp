#pragma once

#include <string>
#include <vector>

namespace lzw::benchmark {

// `--corpus FILE...`: each file holds the width and the height as
// little-endian 32-bit integers, then width x height index bytes. For each
// file and encoder one line
//   corpus=NAME encoder=ours|giflib|cgif mbps=FLOAT bytes=INT
// is printed, NAME being the file's base name and bytes the size of the
// image data written, then a table of our speed against each peer's per
// file. Returns the process exit status.
int runCorpusFiles(const std::vector<std::string>& paths);

}  // namespace lzw::benchmark
