#include "module1.h"

namespace Module1 {

bool SplashActive = false;

} // namespace Module1
