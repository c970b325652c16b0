#pragma once

#include <QString>

// The e-mail address syntax check of the sign-up and password-reset forms.
namespace EmailSyntax {

// True when `address` is a well-formed address: fewer than 255 characters; a local part of at
// most 64, either a quoted string (backslash escapes the next character) or dot-joined atoms;
// "@"; then a domain of two or more labels (letter, digit or character above U+00FF first,
// hyphens inside, under 64 characters, the last label not ending in a digit) or an address
// literal "[1.2.3.4]" / "[IPv6:...]". Characters are Unicode code points; a lone surrogate
// makes the address invalid.
//
// The text is checked as given: the caller strips surrounding white space first.
// Pure, runs in time linear in the length of `address`, never fails on any input.
bool isValid(const QString& address);

}  // namespace EmailSyntax
