# Writes the fillable test forms: make_form.py OUT.pdf [v1|v2|many|encrypted|pages20]
import sys
from reportlab.pdfgen import canvas
from reportlab.lib.pagesizes import A4, landscape

out = sys.argv[1]
variant = sys.argv[2] if len(sys.argv) > 2 else "v1"
c = canvas.Canvas(out, pagesize=A4, encrypt="geheim" if variant == "encrypted" else None)
c.setTitle("Bauantrag Muster")
f = c.acroForm
if variant == "many":
    for i in range(3000):
        f.textfield(name="F%d" % i, x=20 + (i % 30) * 18, y=20 + (i // 30) * 8, width=16, height=6)
    c.showPage()
    c.save()
    sys.exit(0)
if variant == "pages20":
    # Twenty pages of twenty labelled fields each, for timing.
    for page in range(20):
        c.drawString(50, 800, "Seite %d des amtlichen Formulars" % (page + 1))
        for i in range(20):
            c.drawString(50, 760 - i * 35, "Angabe %d" % (i + 1))
            f.textfield(name="S%d.Angabe%d" % (page + 1, i + 1), x=200, y=752 - i * 35,
                        width=300, height=20)
        c.showPage()
    c.save()
    sys.exit(0)
# The newer version moves the builder's name one line down, the remark to
# page 2, and adds a field.
dy = -30 if variant == "v2" else 0
c.drawString(50, 800, "Antrag auf Baugenehmigung")
c.drawString(50, 760 + dy, "Name des Bauherrn")
f.textfield(name="Bauherr.Name", x=50, y=730 + dy, width=200, height=20)
c.drawString(300, 760, "Vorname")
f.textfield(name="Bauherr.Vorname", x=300, y=730, width=200, height=20)
c.drawString(50, 640, "Gemarkung")
f.textfield(name="Grundstueck.Gemarkung", x=50, y=610, width=150, height=20)
c.drawString(220, 640, "Flur")
f.textfield(name="Flur", x=220, y=610, width=60, height=20, maxlen=4)
c.drawString(300, 640, "Flurstück")
f.textfield(name="Flurstück", x=300, y=610, width=100, height=20)
if variant != "v2":
    c.drawString(300, 450, "Bemerkung")
    f.textfield(name="Bemerkung", x=380, y=445, width=150, height=20)
c.drawString(50, 580, "Beschreibung")
f.textfield(name="Beschreibung", x=50, y=480, width=450, height=90, fieldFlags="multiline")
c.drawString(50, 450, "Neubau")
f.checkbox(name="Neubau", x=120, y=445, size=14)
c.drawString(50, 420, "Art")
f.radio(name="Art", value="Wohnhaus", x=120, y=415, size=14, selected=False)
f.radio(name="Art", value="Gewerbe", x=220, y=415, size=14, selected=False)
f.choice(name="Gebaeudeklasse", value="1", options=["1", "2", "3"], x=50, y=360, width=100, height=20)
if variant == "v2":
    f.textfield(name="Aktenzeichen", x=350, y=780, width=150, height=20)
c.showPage()
c.setPageSize(landscape(A4))
c.drawString(50, 550, "Berechnung Seite 2")
f.textfield(name="Baukosten", x=50, y=500, width=120, height=20)
f.textfield(name="Datum", x=300, y=500, width=120, height=20)
if variant == "v2":
    # The remark went to the second page.
    c.drawString(50, 450, "Bemerkung")
    f.textfield(name="Bemerkung", x=50, y=420, width=150, height=20)
c.showPage()
c.save()
