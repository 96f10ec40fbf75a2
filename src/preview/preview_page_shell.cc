/*
 * Holds the page's fixed HTML as raw strings: render_page adds the title and the rest of the head
 * after kPageHead, and the data script after kPageBody.
 */
#include "preview/preview_page_shell.h"

namespace vl {

// The generator meta line matches kPageGeneratorMark byte for byte.
const std::string_view kPageHead = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="generator" content="vistalume">
)html";

const std::string_view kPageBody = R"html(</head>
<body>
<h1 id="heading">vistalume preview</h1>
<noscript><p>This page draws the screens with JavaScript: allow scripts for this file to see them.</p></noscript>
<section id="problems"></section>
<section id="memory"></section>
<section id="controls"></section>
<main id="screens"></main>
)html";

}  // namespace vl
