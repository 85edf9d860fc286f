#pragma once

class QApplication;

namespace vesk {

// The look of the whole application, set once before the first window: the
// Fusion style with the dark palette of a film set, the default font, and the
// icon theme the symbols come from. The application and the tests' screenshots
// use the same call, so a screenshot shows what the operator sees.
namespace RemoteApplicationStyle {

// Idempotent.
void apply(QApplication& application);

}  // namespace RemoteApplicationStyle
}  // namespace vesk
