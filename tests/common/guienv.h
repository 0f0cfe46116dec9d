#pragma once
// Tests that draw text need a GUI application (fonts come through it); this
// installs one on the offscreen platform for the whole test program.
namespace plavoro::test {

// Registers the GUI application as a global GoogleTest environment; call once
// per test program, from a namespace-scope initialiser.
bool InstallGuiEnvironment();

} // namespace plavoro::test
