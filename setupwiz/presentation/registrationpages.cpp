#include "setupwiz/presentation/registrationpages.h"

namespace installer {

// The registration views are not built into the installer yet: the wizard
// runs without them (registration skipped or an existing account chosen).
RegistrationPages MakeRegistrationPages() { return RegistrationPages(); }

}  // namespace installer
