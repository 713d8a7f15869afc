// The four compositions of the data set.
#pragma once

#include "tools/data/music/format.h"

namespace kobrix::data::songs {

mod::Song Melancholy();  // KOBRIX05: slow, for the third mood
mod::Song Violence();    // KOBRIX06: fast and hard, the second mood
mod::Song Groove();      // KOBRIX07: upbeat, the first mood
mod::Song Closing();     // KOBRIX08: the credits

}  // namespace kobrix::data::songs
