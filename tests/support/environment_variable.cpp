/*
 * Saves a variable's old value, overwrites it, and restores it on destruction.
 */
#include "tests/support/environment_variable.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <utility>

namespace glyphmill::testing {

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, const std::string& value)
    : name_(std::move(name))
{
    // Copied before setenv, which may invalidate the pointer. An empty value still counts as set,
    // so it is restored rather than unset.
    if (const char* previous = ::getenv(name_.c_str()))
        previous_ = previous;
    if (::setenv(name_.c_str(), value.c_str(), 1) != 0)
        throw std::runtime_error("cannot set " + name_);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (previous_)
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

}  // namespace glyphmill::testing
