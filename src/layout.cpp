// The layout's texts: the table marker's two halves and the setup program's name.
#include "src/layout.h"

namespace sfx {

const char marker_vendor[MARKER_VENDOR_LENGTH + 1] = "Morvantelquistor";
const char marker_suffix[MARKER_SUFFIX_LENGTH + 1] = " setup program";

const char SETUP_PROGRAM_NAME[] = "SETUP.EXE";

}  // namespace sfx
