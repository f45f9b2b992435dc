#!/usr/bin/python3
"""Opens a web catalogue in headless Chromium, from the disk, as its user does, and checks
it: the list loads in pieces, the filter narrows the rows (words, case and accents set
aside), a heading sorts them, an entry page shows its photo, and no entry's text runs as
script. Usage: web_catalogue_browser.py FOLDER [SCREENSHOT_FOLDER]. Prints what failed
and exits 1, or exits 0."""
import os
import shutil
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

folder = os.path.abspath(sys.argv[1])
shots = sys.argv[2] if len(sys.argv) > 2 else None
index = "file://" + os.path.join(folder, "index.html")

chromium = shutil.which("chromium") or "/usr/bin/chromium"
driver_path = shutil.which("chromedriver") or "/usr/bin/chromedriver"
profile = tempfile.mkdtemp(prefix="trovella-chromium-")
options = webdriver.ChromeOptions()
options.binary_location = chromium
for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--window-size=1100,800", "--user-data-dir=" + profile):
    options.add_argument(flag)
if hasattr(os, "geteuid") and os.geteuid() == 0:
    options.add_argument("--no-sandbox")  # Chromium does not start as root otherwise

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


browser = webdriver.Chrome(service=Service(driver_path), options=options)
try:
    wait = WebDriverWait(browser, 30, poll_frequency=0.05)
    browser.get(index)

    def texts(selector):  # in one call: a call per element takes a few milliseconds
        return browser.execute_script(
            "return Array.from(document.querySelectorAll(arguments[0]), e => e.innerText)", selector)

    def names():
        return texts("#entries tbody td:first-child")

    def groups():
        return texts("#entries tr.group th")

    def count():
        return browser.find_element(By.ID, "count").text

    def settled(expected):
        try:
            wait.until(lambda b: count() == expected)
        except Exception:
            failures.append("the count reads %r, not %r" % (count(), expected))

    settled("4,507 entries, the first 500 shown")
    check(len(names()) == 500, "%d rows shown at first, not 500" % len(names()))
    check(groups()[:3] == ["Clocks", "Crafted <b>x</b>", "Figurines"], "the first groups are %r" % groups()[:3])
    check(browser.find_element(By.ID, "more").is_displayed(), "no Show more button")
    browser.find_element(By.ID, "more").click()
    check(len(names()) == 1000, "Show more shows %d rows" % len(names()))

    def type_filter(text):  # as the user does: the old words selected and typed over
        box = browser.find_element(By.ID, "filter")
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys(Keys.DELETE)
        if text:
            box.send_keys(text)

    def shows(expected, what):  # the rows once the filter has had its pause
        try:
            wait.until(lambda b: names() == expected)
        except Exception:
            failures.append("%s shows %r, not %r" % (what, names(), expected))

    type_filter("ETE")  # accents and case set aside
    settled("1 of 4,507 entries match")
    check(names() == ["\u00c9t\u00e9 clock"], "the filter ETE shows %r" % names())
    type_filter("STRASSE")  # the search form of the program: ß as ss
    shows(["Stra\u00dfenbahn"], "the filter STRASSE")
    type_filter("toys  ACME")  # every word, in any field, the category among them
    settled("2 of 4,507 entries match")
    check(names() == ["Bear", "Yak"], "the filter 'toys ACME' shows %r" % names())
    type_filter("toys")
    settled("3 of 4,507 entries match")
    check(groups() == ["Toys"], "the filter 'toys' shows the groups %r" % groups())
    check(names() == ["Bear", "Yak", "Zebra"], "Toys by name: %r" % names())

    heading = browser.find_element(By.XPATH, "//thead//button[text()='Series #']")
    heading.click()
    check(names() == ["Zebra", "Yak", "Bear"], "by Series # (2a, 9, 10): %r" % names())
    check(heading.find_element(By.XPATH, "..").get_attribute("aria-sort") == "ascending", "no ascending mark")
    heading.click()
    check(names() == ["Bear", "Yak", "Zebra"], "by Series #, descending: %r" % names())
    if shots:
        type_filter("")
        settled("4,507 entries, the first 500 shown")
        browser.save_screenshot(os.path.join(shots, "web-catalogue.png"))
        browser.set_window_size(400, 800)
        browser.save_screenshot(os.path.join(shots, "web-catalogue-phone.png"))
        browser.set_window_size(1100, 800)

    type_filter("script")
    settled("2 of 4,507 entries match")
    shown = sorted(names())
    check(shown == ["<img src=x onerror=window.ran=1>script", "<script>window.ran=1</script>"],
          "the crafted names show as %r" % shown)
    check(browser.execute_script("return window.ran === undefined"), "a name ran as script in the list")

    type_filter("angel")
    settled("1 of 4,507 entries match")
    browser.find_element(By.LINK_TEXT, "Angel, Winter").click()
    wait.until(lambda b: b.find_elements(By.CSS_SELECTOR, "h1"))
    check(browser.find_element(By.CSS_SELECTOR, "h1").text == "Angel, Winter", "the entry page's heading")
    photo = browser.find_element(By.CSS_SELECTOR, "figure img")
    check(browser.execute_script("return arguments[0].complete && arguments[0].naturalWidth", photo) == 64,
          "the entry's photo is not shown at its 64 pixels")
    check("first line\nsecond <b>line</b>" in browser.find_element(By.CSS_SELECTOR, ".description p").text,
          "the description: %r" % browser.find_element(By.CSS_SELECTOR, ".description p").text)
    if shots:
        browser.save_screenshot(os.path.join(shots, "web-catalogue-entry.png"))

    browser.get(index)
    settled("4,507 entries, the first 500 shown")
    type_filter("<script>")
    settled("1 of 4,507 entries match")
    browser.find_element(By.CSS_SELECTOR, "#entries tbody td a").click()
    wait.until(lambda b: b.find_elements(By.CSS_SELECTOR, "h1"))
    check(browser.find_element(By.CSS_SELECTOR, "h1").text == "<script>window.ran=1</script>",
          "the crafted entry's heading: %r" % browser.find_element(By.CSS_SELECTOR, "h1").text)
    check(browser.execute_script("return window.ran === undefined"), "a name ran as script on its page")
finally:
    browser.quit()
    shutil.rmtree(profile, ignore_errors=True)

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
