# The two build-time site settings. Navigation rules and access grants both rest on them, so a
# malformed value must stop the configure step instead of producing a client that trusts the
# wrong hosts.
set(SITE_DOMAIN "kelmora.com" CACHE STRING "The maker's domain; its subdomains are trusted")
set(DEFAULT_SITE_URL "https://app.kelmora.com" CACHE STRING "Built-in start address (https, host under SITE_DOMAIN)")

set(_label "[a-z0-9]([a-z0-9-]*[a-z0-9])?")
if(NOT SITE_DOMAIN MATCHES "^${_label}(\\.${_label})+$")
  message(FATAL_ERROR
    "SITE_DOMAIN \"${SITE_DOMAIN}\" must be a lower-case domain name with at least one inner dot "
    "and no dot at either end, such as \"kelmora.com\".")
endif()
string(REPLACE "." "\\." _domain_re "${SITE_DOMAIN}")
if(NOT DEFAULT_SITE_URL MATCHES "^https://(${_label}\\.)+${_domain_re}$")
  message(FATAL_ERROR
    "DEFAULT_SITE_URL \"${DEFAULT_SITE_URL}\" must be \"https://\" followed by a host under "
    "SITE_DOMAIN (${SITE_DOMAIN}), with no port, path, query or trailing slash.")
endif()
unset(_label)
unset(_domain_re)
