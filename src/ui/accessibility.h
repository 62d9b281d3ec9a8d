#pragma once

namespace qm {

/// Installs the app's accessibility factory: the message bar and the alert card are announced as alerts,
/// and scroll areas keep a stable list of children (ScrollAreaAccessible). Call once after the application
/// object exists.
void installAccessibility();

} // namespace qm
