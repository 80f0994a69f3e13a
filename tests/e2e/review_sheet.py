#!/usr/bin/env python3
"""The reviewer's sheet in a real browser: inktool preview --changed-since
writes index.html with the source beside every changed message; headless
Chromium marks boxes approved and needs work with a comment, reloads the
page (the marks are kept in the browser's storage), and exports the CSV
that inktool review then reads. Exits 77 (skipped) without Chromium, its
driver or Selenium."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def run(argv, cwd=None, check=True):
    r = subprocess.run(argv, cwd=cwd, capture_output=True, text=True)
    if check and r.returncode != 0:
        sys.exit("%s failed (%d):\n%s%s" % (" ".join(argv), r.returncode, r.stdout, r.stderr))
    return r


def fail(what):
    sys.exit("FAIL: " + what)


def check(cond, what):
    if not cond:
        fail(what)


def browser(profile):
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError:
        print("selenium is not installed (python3-selenium)")
        sys.exit(SKIP)
    chromium = shutil.which("chromium")
    driver = shutil.which("chromedriver")
    if not chromium or not driver:
        print("chromium or chromedriver is not installed (chromium, chromium-driver)")
        sys.exit(SKIP)
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    return webdriver.Chrome(service=Service(driver), options=options)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--inktool", required=True)
    ap.add_argument("--gen-sample", required=True)
    args = ap.parse_args()
    inktool = os.path.abspath(args.inktool)

    with tempfile.TemporaryDirectory(prefix="inkwright-review-") as top:
        original = os.path.join(top, "original")
        work = os.path.join(top, "work")
        run([args.gen_sample, "--entries", "12", "--out", original])
        shutil.copytree(original, work)

        # One message changed in the work folder, through a script.
        script = run([inktool, "export"], cwd=work).stdout
        start = script.index("\n[3] ")
        text_at = script.index("\n| ", start) + 3
        script = script[:text_at] + "Brindle says hello. " + script[text_at:]
        with open(os.path.join(top, "s.txt"), "w", encoding="utf-8") as f:
            f.write(script)
        run([inktool, "import", os.path.join(top, "s.txt")], cwd=work)
        proof = os.path.join(top, "proof")
        run([inktool, "preview", "--dir", work, "--changed-since", original, "-o", proof])
        check(os.path.exists(os.path.join(proof, "source-0003-1.png")), "no picture of the source's box")

        driver = browser(os.path.join(top, "profile"))
        from selenium.webdriver.common.by import By
        try:
            url = "file://" + os.path.join(proof, "index.html")
            driver.get(url)
            rows = driver.find_elements(By.CSS_SELECTOR, "section.message")
            check(len(rows) == 1, "one changed message, %d rows" % len(rows))
            row = rows[0]
            source = row.find_element(By.CSS_SELECTOR, ".source")
            changed = row.find_element(By.CSS_SELECTOR, ".changed")
            source_text = source.find_element(By.CSS_SELECTOR, "pre").text
            changed_text = changed.find_element(By.CSS_SELECTOR, "pre").text
            check(changed_text.startswith("Brindle says hello. "), "changed text: %r" % changed_text)
            check(changed_text[len("Brindle says hello. "):] .split("\n")[0] == source_text.split("\n")[0],
                  "the source's text beside it: %r / %r" % (source_text, changed_text))
            images = source.find_elements(By.CSS_SELECTOR, "img")
            check(images and all(i.get_attribute("src").split("/")[-1].startswith("source-0003-") for i in images),
                  "source pictures")
            check(driver.execute_script("return arguments[0].naturalWidth", images[0]) > 0,
                  "the source's picture did not load")

            reviews = changed.find_elements(By.CSS_SELECTOR, ".review")
            boxes = len(reviews)
            check(boxes >= 1, "no review controls")
            reviews[0].find_element(By.CSS_SELECTOR, "input[value='needs work']").click()
            reviews[0].find_element(By.CSS_SELECTOR, "textarea").send_keys('Say "hi", not hello')
            if boxes > 1:
                reviews[1].find_element(By.CSS_SELECTOR, "input[value='approved']").click()
            check("needs-work" in reviews[0].get_attribute("class"), "the mark is not shown")

            # A reload keeps every mark and comment.
            driver.get(url)
            reviews = driver.find_elements(By.CSS_SELECTOR, ".changed .review")
            check(reviews[0].find_element(By.CSS_SELECTOR, "input[value='needs work']").is_selected(),
                  "needs work lost on reload")
            check(reviews[0].find_element(By.CSS_SELECTOR, "textarea").get_attribute("value") ==
                  'Say "hi", not hello', "comment lost on reload")
            if boxes > 1:
                check(reviews[1].find_element(By.CSS_SELECTOR, "input[value='approved']").is_selected(),
                      "approved lost on reload")

            driver.find_element(By.ID, "export-review").click()
            csv = driver.execute_script("return document.getElementById('review-csv').textContent")
        finally:
            driver.quit()

        lines = csv.split("\r\n")
        check(lines[0] == "id,box,state,comment", "CSV header: %r" % lines[0])
        check(lines[1] == '0003,1,needs work,"Say ""hi"", not hello"', "CSV row: %r" % lines[1])
        if boxes > 1:
            check(lines[2] == "0003,2,approved,", "CSV row 2: %r" % lines[2])
        review_csv = os.path.join(top, "review.csv")
        with open(review_csv, "w", encoding="utf-8", newline="") as f:
            f.write(csv)
        r = run([inktool, "review", review_csv, "--dir", work], check=False)
        check(r.returncode == 1, "review exit %d: %s%s" % (r.returncode, r.stdout, r.stderr))
        check('0003 box 1: needs work: Say "hi", not hello\n    Brindle says hello. ' in r.stdout,
              "review list:\n" + r.stdout)
        approved = 1 if boxes > 1 else 0
        check(r.stdout.endswith("%d of %d boxes approved; 1 need work, %d not reviewed\n"
                                % (approved, boxes, boxes - 1 - approved)), "review summary:\n" + r.stdout)
    print("review sheet: marks kept over a reload, CSV exported and read")
    return 0


if __name__ == "__main__":
    sys.exit(main())
