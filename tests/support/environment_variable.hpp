#pragma once

#include <optional>
#include <string>

namespace glyphmill::testing {

// Sets an environment variable for as long as this object lives, then puts back what was there
// before (or unsets it), whatever else changed the variable in between.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, const std::string& value);
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;
    ~ScopedEnvironmentVariable();

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace glyphmill::testing
