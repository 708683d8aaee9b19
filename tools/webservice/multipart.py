"""Form fields and files of a multipart/form-data body."""

from email.parser import BytesParser
from email.policy import HTTP


def parse(content_type, body):
    """(fields: name -> text, files: name -> (file name, bytes)); ValueError when not multipart."""
    if not content_type.startswith("multipart/form-data"):
        raise ValueError("The upload must be multipart/form-data.")
    message = BytesParser(policy=HTTP).parsebytes(b"Content-Type: " + content_type.encode("latin-1") +
                                                  b"\r\n\r\n" + body)
    if not message.is_multipart():
        raise ValueError("The upload body is not multipart.")
    fields, files = {}, {}
    for part in message.iter_parts():
        name = part.get_param("name", header="content-disposition")
        if not name:
            continue
        payload = part.get_payload(decode=True) or b""
        file_name = part.get_filename()
        if file_name is not None:
            files[name] = (file_name, payload)
        else:
            fields[name] = payload.decode("utf-8", "replace")
    return fields, files
