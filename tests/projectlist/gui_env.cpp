// These tests draw text, which needs a GUI application on the offscreen platform.
#include "common/guienv.h"

[[maybe_unused]] static const bool kGui = plavoro::test::InstallGuiEnvironment();
