# Writes a fillable test form whose page needs transparency (a shaded box
# at half opacity): make_alpha_form.py OUT.pdf
import sys
from reportlab.pdfgen import canvas
from reportlab.lib.pagesizes import A4

c = canvas.Canvas(sys.argv[1], pagesize=A4)
c.setTitle("Formular mit Transparenz")
c.drawString(50, 800, "Antrag mit Schattierung")
c.setFillColorRGB(0.2, 0.4, 0.8)
c.setFillAlpha(0.5)
c.rect(40, 700, 300, 60, fill=1, stroke=0)
c.setFillAlpha(1)
c.setFillColorRGB(0, 0, 0)
c.drawString(50, 680, "Name des Bauherrn")
c.acroForm.textfield(name="Bauherr.Name", x=50, y=650, width=200, height=20)
c.acroForm.checkbox(name="Neubau", x=300, y=650, size=14)
c.showPage()
c.save()
