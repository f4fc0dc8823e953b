#include "browser/token.hpp"

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_generators.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <exception>

namespace pelt::browser {

Result<std::string> new_token() {
  // random_generator reads getrandom (or /dev/urandom) and throws when the
  // system source fails; that must not leave this function as an exception.
  try {
    boost::uuids::random_generator generate;
    return boost::uuids::to_string(generate());
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}

}  // namespace pelt::browser
