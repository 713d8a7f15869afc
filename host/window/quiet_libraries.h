// The libraries under the window and the sound print lines of their own on
// stderr where they find no device: the sound library eight lines without a
// sound card, the display library one without a session directory. kobrix
// says what matters in its own line, so these are sent nowhere.
#pragma once

namespace kobrix {

// Once, before the window and the sound are opened.
void QuietLibraryMessages();

}  // namespace kobrix
