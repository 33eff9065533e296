"""Every relative link and picture in README.md and docs/*.md names a file of
the source tree, and every #anchor a heading of the page it points to (as a
Markdown renderer makes anchors of headings: lower case, punctuation dropped,
blanks as hyphens).

    python3 tests/docs/links_test.py SOURCE_DIR
"""
import glob
import os
import re
import sys


def anchors(path):
    found = set()
    in_code = False
    with open(path, encoding="utf-8") as page:
        for line in page:
            if line.startswith("```"):
                in_code = not in_code
            match = None if in_code else re.match(r"#+\s+(.*)", line)
            if match:
                text = match.group(1).strip().lower()
                found.add(re.sub(r"[^\w\- ]", "", text).replace(" ", "-"))
    return found


def problems(root):
    pages = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    for page in pages:
        with open(page, encoding="utf-8") as f:
            text = re.sub(r"```.*?```", "", f.read(), flags=re.S)
        text = re.sub(r"`[^`\n]*`", "", text)
        for match in re.finditer(r"\]\(([^)\s]+)\)", text):
            link = match.group(1)
            if re.match(r"[a-z][a-z0-9+.-]*:", link):
                continue
            path, _, fragment = link.partition("#")
            target = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            where = os.path.relpath(page, root)
            if not os.path.exists(target):
                yield f"{where}: {link}: no such file"
            elif fragment and target.endswith(".md") and fragment not in anchors(target):
                yield f"{where}: {link}: no heading with that anchor"


if __name__ == "__main__":
    found = list(problems(sys.argv[1]))
    for problem in found:
        print(problem)
    sys.exit(1 if found else 0)
