#pragma once

#include <concepts>
#include <type_traits>
#include <utility>

namespace velumo {

/** A named argument the caller must give. An argument struct declares such fields without a default,
 *  so a designated initialiser that leaves one out does not compile:
 *
 *      PlaceData::create({.id = id, .userId = userId, .name = name, ...});   // no .name: compile error
 *
 *  It converts implicitly from anything `T` can be built from, braced lists included
 *  (`.location = {48.1, 11.5}`). An empty `{}` reads as "left out", so an empty value is written out:
 *  `.remarks = QString()`. */
template <typename T> class Required {
public:
    template <typename U = T>
    requires(!std::same_as<std::remove_cvref_t<U>, Required> && std::constructible_from<T, U &&>)
        Required(U &&value) // NOLINT(google-explicit-constructor): converting is the point
        : m_value(std::forward<U>(value))
    {
    }

    /** Builds the value from several parts, as a braced list does: `.location = {48.1, 11.5}`. */
    template <typename... Parts>
    requires(sizeof...(Parts) > 1) Required(Parts &&...parts) // NOLINT(google-explicit-constructor)
        : m_value{std::forward<Parts>(parts)...}
    {
    }

    [[nodiscard]] const T &get() const & { return m_value; }
    [[nodiscard]] T take() && { return std::move(m_value); }

private:
    T m_value;
};

} // namespace velumo
