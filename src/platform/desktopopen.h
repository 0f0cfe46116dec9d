#pragma once
// Hands an address to the desktop's opener (xdg-open), which starts the browser
// or mail program the user registered. The opener decides asynchronously, so a
// failure is reported later through a callback.
#include <QUrl>

#include <functional>

class QObject;

namespace plavoro {

// Starts the opener for `url`. `failed` runs on the receiver's thread when no
// opener exists or it ends unsuccessfully (nothing is registered for the
// address); it is dropped when `receiver` is destroyed first (none: it is
// always run). The opener is never given a shell string.
void OpenWithDesktop(const QUrl& url, QObject* receiver, std::function<void()> failed);

} // namespace plavoro
