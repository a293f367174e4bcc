#pragma once
// Small inputs for what a merge carries besides pages: an outline, links by name and by GoTo,
// named destinations in both forms, page labels, a form.
#include <map>
#include <string>

namespace mergetest {

// A file of `pages` pages (objects 3 on, each with a content stream at 60 + k), the page
// entries given, extra objects, catalog entries and an info dictionary holding `title`.
std::string File(int pages, const std::map<int, std::string>& pageExtra, const std::map<int, std::string>& objects,
                 const std::string& rootEntries, const std::string& title = "");

// Three pages with an outline (a closed item with a child, colours and styles), links by name
// and by GoTo, a page action on page 2 leading to page 1, /Dests names (intro: page 2, end:
// page 3), page labels i, ii, A-7 and a language.
std::string Alpha();

// Two pages, names in a /Names tree (the same names as Alpha's: intro page 1, end page 2, the
// latter held as << /D [...] >>), a link by a string name.
std::string Beta();

// A one-page form: a text field "name" holding `value` (no appearance of its own), a signed
// signature field, default resources with /F1 as `font`, and the form's /DA and /Q.
std::string Form(const std::string& value, const std::string& font, bool needAppearances, int quadding = 1);

} // namespace mergetest
