#!/usr/bin/env bash
# The server certificates of the TLS case table, one fixture per kind:
#   tests/tls/make_certs.sh DIR
# DIR/ca.pem is the CA file the station is given. Each server's chain is
# DIR/<case>.pem (its certificate, then what the server sends with it) and
# its key DIR/<case>.key. The name is aprs.stellmark.test, the addresses
# 127.0.0.1 and ::1, unless the case is about them.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
rm -rf db && mkdir -p db/new && : >db/index.txt && echo 4000 >db/serial
cat >ca.cnf <<'CNF'
[ ca ]
default_ca = any
[ any ]
dir = .
database = $dir/db/index.txt
new_certs_dir = $dir/db/new
serial = $dir/db/serial
default_md = sha256
policy = policy_any
unique_subject = no
copy_extensions = none
preserve = yes
email_in_dn = no
[ policy_any ]
commonName = optional
organizationName = optional
[ req ]
distinguished_name = dn
string_mask = utf8only
utf8 = yes
[ dn ]
[ root ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ inter ]
basicConstraints = critical, CA:TRUE, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
[ not_a_ca ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment, keyCertSign
extendedKeyUsage = serverAuth
subjectAltName = DNS:aprs.stellmark.test, IP:127.0.0.1
[ server ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:aprs.stellmark.test, IP:127.0.0.1, IP:::1
[ client_only ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = clientAuth
subjectAltName = DNS:aprs.stellmark.test, IP:127.0.0.1
[ other_name ]
basicConstraints = critical, CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = DNS:aprs.example.org
[ wrong_san ]
basicConstraints = critical, CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = DNS:other.stellmark.test
[ partial_wildcard ]
basicConstraints = critical, CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = DNS:a*.stellmark.test
[ no_san ]
basicConstraints = critical, CA:FALSE
extendedKeyUsage = serverAuth
[ decimal_address ]
basicConstraints = critical, CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.10
CNF

key() { openssl genpkey -algorithm RSA -pkeyopt "rsa_keygen_bits:${2:-2048}" -out "$1.key" 2>/dev/null; }
root() {  # root NAME SUBJECT SERIAL
  key "$1"
  openssl req -config ca.cnf -new -x509 -key "$1.key" -subj "$2" -set_serial "$3" -days 3650 \
    -extensions root -out "$1.pem" 2>/dev/null
}
# issue NAME ISSUER SECTION [SUBJECT] [KEY BITS] [DIGEST] [START END]
issue() {
  local name=$1 issuer=$2 section=$3 subject=${4:-/CN=aprs.stellmark.test}
  key "$name" "${5:-2048}"
  openssl req -config ca.cnf -new -key "$name.key" -subj "$subject" -out "$name.csr" 2>/dev/null
  openssl ca -config ca.cnf -batch -notext -cert "$issuer.crt" -keyfile "$issuer.key" \
    -md "${6:-sha256}" -extfile ca.cnf -extensions "$section" -utf8 \
    -startdate "${7:-$(date -u -d '-1 day' +%Y%m%d%H%M%SZ)}" \
    -enddate "${8:-$(date -u -d '+300 days' +%Y%m%d%H%M%SZ)}" \
    -in "$name.csr" -out "$name.crt" >/dev/null 2>&1
}
chain() {  # chain CASE CERT...: the case's chain as the server sends it
  local name=$1
  shift
  cat "${@/%/.crt}" >"$name.pem.tmp"
  mv "$name.pem.tmp" "$name.pem"
}
as_crt() { cp "$1.pem" "$1.crt"; }

root ca "/O=Stellmark test/CN=Stellmark Test Root" 0x5eed
root other-ca "/O=Elsewhere/CN=Another Root" 0x0ca
# The forged root: the CA's very name and serial, another key.
root forged-ca "/O=Stellmark test/CN=Stellmark Test Root" 0x5eed
as_crt ca; as_crt other-ca; as_crt forged-ca

issue good ca server; chain good good
issue inter ca inter "/O=Stellmark test/CN=Stellmark Test Intermediate"
issue via-intermediate inter server; chain via-intermediate via-intermediate inter
issue self-signed-tmp ca server
openssl req -config ca.cnf -new -x509 -key self-signed-tmp.key -subj /CN=aprs.stellmark.test \
  -days 30 -extensions server -out self-signed.crt 2>/dev/null
cp self-signed-tmp.key self-signed.key; chain self-signed self-signed
issue other-root other-ca server; chain other-root other-root other-ca
issue forged-root forged-ca server; chain forged-root forged-root forged-ca
issue other-name ca other_name; chain other-name other-name
issue wrong-san ca wrong_san; chain wrong-san wrong-san
issue partial-wildcard ca partial_wildcard /CN=other.stellmark.test; chain partial-wildcard partial-wildcard
issue client-only ca client_only; chain client-only client-only
issue not-a-ca ca not_a_ca /CN=not-a-ca.stellmark.test
issue via-not-a-ca not-a-ca server; chain via-not-a-ca via-not-a-ca not-a-ca
issue leaf-by-leaf good server; chain leaf-by-leaf leaf-by-leaf good
issue rsa1024 ca server /CN=aprs.stellmark.test 1024; chain rsa1024 rsa1024
issue sha1 ca server /CN=aprs.stellmark.test 2048 sha1; chain sha1 sha1
issue expired ca server /CN=aprs.stellmark.test 2048 sha256 20200101000000Z 20210101000000Z
chain expired expired
issue early ca server /CN=aprs.stellmark.test 2048 sha256 20990101000000Z 21000101000000Z
chain early early
# Names that would write on the operator's console: a line break that
# forges a log line, and an escape sequence.
issue control-names ca no_san "/CN=$(printf 'evil\r\n[ERROR] forged line\033[2J')"
chain control-names control-names
issue decimal-address ca decimal_address; chain decimal-address decimal-address
chmod -R a+rX .
