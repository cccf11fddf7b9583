// anonymize-file IN OUT: what `tolvex --capture OUT --anonymize` does when its run ends, over a
// capture read from IN: every identifier replaced (backends/capture/anonymize.h), then the file
// written. A recording run gets its capture from the drives; this reads one, so that the
// anonymiser's cost can be measured over any shape a stranger's drives could answer
// (docs/capture.md, bench/hostile_captures.py). Prints the number of identifier fields replaced;
// status 2 for a capture it cannot read, 1 for a file it cannot write.
#include <cstdio>
#include <string>

#include "backends/capture/anonymize.h"
#include "backends/capture/capture_file.h"
#include "backends/capture/typed_capture.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: anonymize-file IN OUT\n");
    return 2;
  }
  tolvex::capture::LoadResult loaded = tolvex::capture::LoadCaptureFile(argv[1]);
  // A recording writes captures of typed calls, and only those are anonymised.
  if (!loaded.typed) {
    std::fprintf(stderr, "anonymize-file: cannot read %s: %s\n", argv[1],
                 loaded.capture ? "not a capture of typed calls (version 3)" : loaded.error.c_str());
    return 2;
  }
  const int replaced = tolvex::capture::Anonymize(*loaded.typed);
  std::string error;
  if (!tolvex::capture::typed::SaveCaptureFile(*loaded.typed, argv[2], error)) {
    std::fprintf(stderr, "anonymize-file: cannot write %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  std::printf("%d identifier fields replaced\n", replaced);
  return 0;
}
