#pragma once
// Puts the premium stores behind the session's seam that forgets the signed-in account's premium
// identity (sign-out, switching or adding an account): every cached premium profile goes, then the
// account's device identity.
namespace quelvo {

void installKestrixStores();

}  // namespace quelvo
